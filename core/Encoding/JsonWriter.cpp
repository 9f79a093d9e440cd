// Json to text. Numbers print as ECMAScript prints them, strings are escaped as JSON.stringify
// escapes them (so "/" and non-ASCII text stay as they are).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Encoding/Json.hpp"
#include "Encoding/Units.hpp"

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

void writeString(std::string& out, std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out += '"';
    const char* run = text.data();
    const char* end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        // Long texts (the settings file holds megabytes of encrypted hex) are mostly plain: skip
        // them eight bytes at a time.
        while (end - p >= 8) {
            uint64_t block;
            std::memcpy(&block, p, sizeof block);
            if (needsEscape(block)) break;
            p += 8;
        }
        if (p == end) break;
        auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, static_cast<std::size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xF];
        }
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out += '"';
}

void writeNumber(std::string& out, const JsonNumber& number)
{
    if (number.hasExactInteger()) {
        char buffer[24];
        std::to_chars_result result;
        if (auto i = number.int64()) result = std::to_chars(buffer, buffer + sizeof buffer, *i);
        else result = std::to_chars(buffer, buffer + sizeof buffer, *number.uint64());
        out.append(buffer, result.ptr);
        return;
    }
    if (!std::isfinite(number.value())) throw JsonError("JSON cannot hold NaN or infinity");
    if (auto exact = number.decimalText()) out += *exact;
    else out += Units::jsString(number.value());
}

void writeCompact(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::Type::null: out += "null"; return;
    case Json::Type::boolean: out += *value.boolean() ? "true" : "false"; return;
    case Json::Type::number: writeNumber(out, *value.numberValue()); return;
    case Json::Type::string: writeString(out, *value.string()); return;
    case Json::Type::array: {
        out += '[';
        bool first = true;
        for (const auto& element : *value.array()) {
            if (!first) out += ',';
            first = false;
            writeCompact(out, element);
        }
        out += ']';
        return;
    }
    case Json::Type::object: {
        out += '{';
        bool first = true;
        for (const auto& member : *value.object()) {
            if (!first) out += ',';
            first = false;
            writeString(out, member.key);
            out += ':';
            writeCompact(out, member.value);
        }
        out += '}';
        return;
    }
    }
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
