// Json to text. Numbers print as ECMAScript prints them, strings are escaped as JSON.stringify
// escapes them (so "/" and non-ASCII text stay as they are).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Encoding/FloatText.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

namespace {

// Whether any of the eight bytes is a control character, a quote or a backslash (the bytes a
// JSON string escapes). Exact: a true answer means at least one such byte.
bool needsEscape(uint64_t bytes)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    auto hasZero = [](uint64_t v) { return (v - ones) & ~v & highs; };
    const uint64_t below20 = (bytes - ones * 0x20) & ~bytes & highs;
    return below20 | hasZero(bytes ^ (ones * '"')) | hasZero(bytes ^ (ones * '\\'));
}

// Per byte: 0 when it stands for itself, else the letter after the backslash of its escape ('u'
// for "\u00XX").
constexpr std::array<char, 256> escapeLetters = [] {
    std::array<char, 256> letters{};
    for (int c = 0; c < 0x20; ++c) letters[static_cast<std::size_t>(c)] = 'u';
    letters['"'] = '"';
    letters['\\'] = '\\';
    letters['\b'] = 'b';
    letters['\f'] = 'f';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    letters['\t'] = 't';
    return letters;
}();

// Per byte: the bytes its escape takes in place of the one it replaces.
constexpr std::array<uint8_t, 256> escapeGrowths = [] {
    std::array<uint8_t, 256> growths{};
    for (std::size_t c = 0; c < growths.size(); ++c)
        growths[c] = escapeLetters[c] == 0 ? 0 : escapeLetters[c] == 'u' ? 5 : 1;
    return growths;
}();

std::size_t escapeGrowth(char c) { return escapeGrowths[static_cast<unsigned char>(c)]; }

// Long texts (the settings file holds megabytes of encrypted hex) are mostly plain: they are taken
// eight bytes at a time, and only a block that holds an escape byte by byte, so that texts dense
// with escapes (memos, error messages) cost no more than a pass over their bytes.
std::size_t stringSize(std::string_view text)
{
    std::size_t size = text.size() + 2;
    const char* p = text.data();
    const char* end = p + text.size();
    for (; end - p >= 8; p += 8) {
        uint64_t block;
        std::memcpy(&block, p, sizeof block);
        if (needsEscape(block))
            for (int i = 0; i < 8; ++i) size += escapeGrowth(p[i]);
    }
    for (; p != end; ++p) size += escapeGrowth(*p);
    return size;
}

char* writeByte(char* out, char c)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    const char letter = escapeLetters[static_cast<unsigned char>(c)];
    if (letter == 0) {
        *out = c;
        return out + 1;
    }
    out[0] = '\\';
    out[1] = letter;
    if (letter != 'u') return out + 2;
    const auto byte = static_cast<unsigned char>(c);
    out[2] = '0';
    out[3] = '0';
    out[4] = hexDigits[byte >> 4];
    out[5] = hexDigits[byte & 0xF];
    return out + 6;
}

// Writes exactly stringSize(text) bytes.
char* writeString(char* out, std::string_view text)
{
    *out++ = '"';
    const char* p = text.data();
    const char* end = p + text.size();
    for (; end - p >= 8; p += 8) {
        uint64_t block;
        std::memcpy(&block, p, sizeof block);
        if (!needsEscape(block)) {
            std::memcpy(out, &block, sizeof block);
            out += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i) out = writeByte(out, p[i]);
    }
    for (; p != end; ++p) out = writeByte(out, *p);
    *out++ = '"';
    return out;
}

void writeString(std::string& out, std::string_view text)
{
    const std::size_t at = out.size();
    out.resize(at + stringSize(text));
    writeString(out.data() + at, text);
}

// More than the longest text a number prints as: "-1.2345678901234567e-308", or an exact decimal
// of 18 digits with its sign, point and five leading zeros.
constexpr std::size_t numberRoom = 32;

char* writeNumber(char* out, const JsonNumber& number)
{
    if (number.hasExactInteger()) {
        if (auto i = number.int64()) return std::to_chars(out, out + numberRoom, *i).ptr;
        return std::to_chars(out, out + numberRoom, *number.uint64()).ptr;
    }
    if (!std::isfinite(number.value())) throw JsonError("JSON cannot hold NaN or infinity");
    if (auto exact = number.decimalText()) { // short: no allocation
        std::memcpy(out, exact->data(), exact->size());
        return out + exact->size();
    }
    return FloatText::writeECMAScript(out, number.value());
}

// At least the bytes of the compact text, found without printing it: one allocation of the
// right size spares the copies and fresh pages of a buffer that doubles as it fills.
std::size_t compactBound(const Json& value)
{
    switch (value.type()) {
    case Json::Type::null: return 4;
    case Json::Type::boolean: return 5;
    case Json::Type::number: return value.numberValue()->hasExactInteger() ? 20 : numberRoom;
    case Json::Type::string: return stringSize(*value.string());
    case Json::Type::array: {
        std::size_t size = 2 + value.array()->size();
        for (const auto& element : *value.array()) size += compactBound(element);
        return size;
    }
    case Json::Type::object: {
        std::size_t size = 2 + 2 * value.object()->size();
        for (const auto& member : *value.object()) size += stringSize(member.key) + compactBound(member.value);
        return size;
    }
    }
    return 0;
}

char* writeCompact(char* out, const Json& value)
{
    switch (value.type()) {
    case Json::Type::null: std::memcpy(out, "null", 4); return out + 4;
    case Json::Type::boolean:
        if (*value.boolean()) {
            std::memcpy(out, "true", 4);
            return out + 4;
        }
        std::memcpy(out, "false", 5);
        return out + 5;
    case Json::Type::number: return writeNumber(out, *value.numberValue());
    case Json::Type::string: return writeString(out, *value.string());
    case Json::Type::array: {
        *out++ = '[';
        bool first = true;
        for (const auto& element : *value.array()) {
            if (!first) *out++ = ',';
            first = false;
            out = writeCompact(out, element);
        }
        *out++ = ']';
        return out;
    }
    case Json::Type::object: {
        *out++ = '{';
        bool first = true;
        for (const auto& member : *value.object()) {
            if (!first) *out++ = ',';
            first = false;
            out = writeString(out, member.key);
            *out++ = ':';
            out = writeCompact(out, member.value);
        }
        *out++ = '}';
        return out;
    }
    }
    return out;
}

void writeCompact(std::string& out, const Json& value)
{
    const std::size_t at = out.size();
    out.resize(at + compactBound(value));
    out.resize(static_cast<std::size_t>(writeCompact(out.data() + at, value) - out.data()));
}

void indent(std::string& out, std::size_t level) { out.append(level * 2, ' '); }

// The layout of the stored files of the earlier platform: every element and member on its own
// line, "name" : value, and an empty container as its brackets around an empty line.
void writePretty(std::string& out, const Json& value, std::size_t level)
{
    switch (value.type()) {
    case Json::Type::array: {
        out += "[\n";
        bool first = true;
        for (const auto& element : *value.array()) {
            if (!first) out += ",\n";
            first = false;
            indent(out, level + 1);
            writePretty(out, element, level + 1);
        }
        out += '\n';
        indent(out, level);
        out += ']';
        return;
    }
    case Json::Type::object: {
        std::vector<const JsonMember*> sorted;
        sorted.reserve(value.object()->size());
        for (const auto& member : *value.object()) sorted.push_back(&member);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->key < b->key; });
        out += "{\n";
        bool first = true;
        for (const auto* member : sorted) {
            if (!first) out += ",\n";
            first = false;
            indent(out, level + 1);
            writeString(out, member->key);
            out += " : ";
            writePretty(out, member->value, level + 1);
        }
        out += '\n';
        indent(out, level);
        out += '}';
        return;
    }
    default: writeCompact(out, value);
    }
}

} // namespace

std::string Json::dump() const
{
    std::string out;
    writeCompact(out, *this);
    return out;
}

std::string Json::dumpPretty() const
{
    std::string out;
    writePretty(out, *this, 0);
    return out;
}

} // namespace kovra
