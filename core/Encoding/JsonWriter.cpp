// Json to text. Numbers print as ECMAScript prints them, strings are escaped as JSON.stringify
// escapes them (so "/" and non-ASCII text stay as they are).
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string.h> // explicit_bzero

#include "Base/FreshPages.hpp"
#include "Encoding/FloatText.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

namespace {

// 0x80 in each of the eight bytes that a JSON string escapes (a control character, a quote or a
// backslash), nothing elsewhere: exact per byte, so that the escapes of a block can be walked.
uint64_t escapeMask(uint64_t bytes)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t low7 = ones * 0x7F;
    const auto zeroBytes = [](uint64_t v) { return ~(((v & low7) + low7) | v | low7); };
    return zeroBytes(bytes & (ones * 0xE0)) | zeroBytes(bytes ^ (ones * '"')) | zeroBytes(bytes ^ (ones * '\\'));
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

// At least the bytes of the quoted, escaped text, found in one pass of eight bytes at a time
// (the settings file holds megabytes of encrypted hex): an escape in a block counts as the
// longest one, "\u00XX"; only the last few bytes are looked up one by one.
std::size_t stringBound(std::string_view text)
{
    std::size_t size = text.size() + 2;
    const char* p = text.data();
    const char* end = p + text.size();
    for (; end - p >= 8; p += 8) {
        uint64_t block;
        std::memcpy(&block, p, sizeof block);
        size += 5 * static_cast<std::size_t>(std::popcount(escapeMask(block)));
    }
    for (; p != end; ++p) size += escapeGrowths[static_cast<unsigned char>(*p)];
    return size;
}

static_assert(std::endian::native == std::endian::little, "blocks are read and shifted as little-endian words");

char* writeEscape(char* out, char c)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    const char letter = escapeLetters[static_cast<unsigned char>(c)];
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

void store(char* out, uint64_t bytes) { std::memcpy(out, &bytes, sizeof bytes); }

// Writes at most stringBound(text) - 2 bytes (no quotes), and may write over up to 8 more (stores of
// eight bytes). A block is stored whole, then again from after each of its escapes, so that texts
// dense with escapes (memos, error messages) cost a step per escape, not per byte.
char* writeEscaped(char* out, std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    for (; end - p >= 8; p += 8) {
        uint64_t block;
        std::memcpy(&block, p, sizeof block);
        store(out, block);
        uint64_t escapes = escapeMask(block);
        if (escapes == 0) {
            out += 8;
            continue;
        }
        int done = 0; // bytes of the block written
        do {
            const int at = std::countr_zero(escapes) / 8;
            out += at - done;
            out = writeEscape(out, p[at]);
            done = at + 1;
            if (done < 8) store(out, block >> (8 * done));
            escapes &= escapes - 1;
        } while (escapes != 0);
        out += 8 - done;
    }
    for (; p != end; ++p) {
        if (escapeLetters[static_cast<unsigned char>(*p)] == 0) {
            *out++ = *p;
        } else {
            out = writeEscape(out, *p);
        }
    }
    return out;
}

// Stores of eight bytes may reach this far past what a text or a number really takes.
constexpr std::size_t writeSlack = std::max<std::size_t>(8, FloatText::ecmaScriptRoom);

// More than the longest text a number prints as: "-1.2345678901234567e-308", or an exact decimal
// of 18 digits with its sign, point and five leading zeros.
constexpr std::size_t numberRoom = 32;

// The compact text of a document larger than a block is written into a block on the stack and
// appended to the result block by block. The result is reserved once at the document's size bound,
// so it neither moves nor is filled with zeros first, and its fresh pages are brought in a stretch
// at a time just ahead of the copies: a 4 MB document of numbers would otherwise spend more on its
// page faults than on printing, and no page much beyond the text is taken. A smaller document
// (a record, a request) is written straight into the result, sized at its bound.
class Sink {
public:
    // `bound`: at least the bytes that will be written.
    Sink(std::string& out, std::size_t bound) : out_(out)
    {
        if (bound <= maxRoom) {
            const std::size_t at = out.size();
            out.resize(at + bound + writeSlack);
            at_ = out.data() + at;
            direct_ = true;
            return;
        }
        out.reserve(out.size() + bound);
        data_ = out.data();
        prepared_ = out.capacity() - out.size() < prepareStretch ? std::string::npos : out.size();
    }
    // Trees carrying secrets are written too (stored records), and their callers wipe the result:
    // no copy of the text stays behind on the stack, nor in what was written over past its end.
    ~Sink()
    {
        if (!direct_) ::explicit_bzero(block_, static_cast<std::size_t>(std::max(used_, at_) - block_) + writeSlack);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Room for `bytes`, and writeSlack more to write over. Give the end of what was written to
    // commit().
    char* room(std::size_t bytes)
    {
        if (!direct_ && bytes > static_cast<std::size_t>(limit_ - at_)) flush();
        return at_;
    }
    void commit(char* end) { at_ = end; }
    void put(char c)
    {
        *room(1) = c;
        ++at_;
    }
    // Ends the text: what is left in the block goes to the result, or the result is cut to the text.
    void finish()
    {
        if (direct_) {
            out_.resize(static_cast<std::size_t>(at_ - out_.data()));
        } else {
            flush();
        }
    }

    // The most one room() call may ask for.
    static constexpr std::size_t maxRoom = 16384 - writeSlack;

private:
    // Below a stretch of room left, the pages come one fault at a time.
    static constexpr std::size_t prepareStretch = 256 << 10;

    void flush()
    {
        const auto bytes = static_cast<std::size_t>(at_ - block_);
        prepare(out_.size() + bytes);
        out_.append(block_, bytes);
        used_ = std::max(used_, at_);
        at_ = block_;
    }

    // The pages of the reserved result up to `size` (and a stretch beyond) in before it is written.
    void prepare(std::size_t size)
    {
        if (prepared_ == std::string::npos || size <= prepared_ || out_.data() != data_) return;
        const std::size_t to = std::min(out_.capacity(), size + prepareStretch);
        prepared_ = static_cast<std::size_t>(FreshPages::prepareForWriting(data_ + prepared_, to - prepared_) - data_);
    }

    std::string& out_;
    bool direct_ = false;                     // writing straight into the result
    char* data_ = nullptr;                    // the reserved buffer; another one is left alone
    std::size_t prepared_ = std::string::npos; // bytes of the result in, or npos: none to prepare
    char block_[maxRoom + writeSlack];
    char* at_ = block_;
    char* used_ = block_; // the most of the block written before a flush
    char* const limit_ = block_ + maxRoom;
};

// Long texts go in pieces whose escaped form (six bytes per byte at most) fits one room().
constexpr std::size_t textPiece = (Sink::maxRoom - 2) / 6;

void writeString(Sink& sink, std::string_view text)
{
    if (text.size() <= textPiece) {
        char* out = sink.room(6 * text.size() + 2);
        *out = '"';
        out = writeEscaped(out + 1, text);
        *out = '"';
        sink.commit(out + 1);
        return;
    }
    sink.put('"');
    for (; !text.empty(); text.remove_prefix(std::min(text.size(), textPiece))) {
        const std::string_view piece = text.substr(0, textPiece);
        sink.commit(writeEscaped(sink.room(6 * piece.size()), piece));
    }
    sink.put('"');
}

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
    case Json::Type::number: {
        const JsonNumber& number = *value.numberValue();
        if (number.hasExactInteger()) return 20;
        // The double's bound, and two more for an exact decimal, which may carry one digit more (18)
        // than a double and be just below 1 where its double is 1.
        return FloatText::ecmaScriptBound(number.value()) + 2;
    }
    case Json::Type::string: return stringBound(*value.string());
    case Json::Type::array: {
        std::size_t size = 2 + value.array()->size();
        for (const auto& element : *value.array()) size += compactBound(element);
        return size;
    }
    case Json::Type::object: {
        std::size_t size = 2 + 2 * value.object()->size();
        for (const auto& member : *value.object()) size += stringBound(member.key) + compactBound(member.value);
        return size;
    }
    }
    return 0;
}

void writeCompact(Sink& sink, const Json& value)
{
    switch (value.type()) {
    case Json::Type::null: {
        char* out = sink.room(4);
        std::memcpy(out, "null", 4);
        sink.commit(out + 4);
        return;
    }
    case Json::Type::boolean: {
        char* out = sink.room(5);
        if (*value.boolean()) {
            std::memcpy(out, "true", 4);
            sink.commit(out + 4);
        } else {
            std::memcpy(out, "false", 5);
            sink.commit(out + 5);
        }
        return;
    }
    case Json::Type::number: sink.commit(writeNumber(sink.room(numberRoom), *value.numberValue())); return;
    case Json::Type::string: writeString(sink, *value.string()); return;
    case Json::Type::array: {
        sink.put('[');
        bool first = true;
        for (const auto& element : *value.array()) {
            if (!first) sink.put(',');
            first = false;
            writeCompact(sink, element);
        }
        sink.put(']');
        return;
    }
    case Json::Type::object: {
        sink.put('{');
        bool first = true;
        for (const auto& member : *value.object()) {
            if (!first) sink.put(',');
            first = false;
            writeString(sink, member.key);
            sink.put(':');
            writeCompact(sink, member.value);
        }
        sink.put('}');
        return;
    }
    }
}

void writeCompact(std::string& out, const Json& value)
{
    Sink sink(out, compactBound(value));
    writeCompact(sink, value);
    sink.finish();
}

void writeString(std::string& out, std::string_view text)
{
    Sink sink(out, stringBound(text));
    writeString(sink, text);
    sink.finish();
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
