/*
 * Reads JSON text into a tree of values and prints such a tree back as compact text, with object
 * members in the order JavaScript gives them: integer-like keys ascending, then the others as
 * first seen. parse() turns the UTF-8 input into UTF-16 units, and a recursive descent over them
 * builds values through the static constructors. makeObject() is where duplicates are merged and
 * members ordered, so print() just walks what is stored. Strings go back to UTF-8 as they are
 * read, so the tree holds UTF-8. Syntax errors and too deep nesting end in a ParseError.
 */
#include "Encoding/OrderedJSON.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Encoding/FloatText.hpp"
#include "Encoding/UTF8.hpp"
#include "Encoding/Units.hpp"

namespace kovra {

namespace {


// UTF-8 to UTF-16 code units; each malformed byte becomes U+FFFD.
std::u16string toUtf16(std::string_view text)
{
    std::u16string units;
    // Enough for any input: sequences of one to three bytes give one unit, and those of four give
    // two.
    units.reserve(text.size());
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        unsigned lead = byte(i);
        if (lead < 0x80) {
            units += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // `need` stays 0 for a byte that cannot lead a sequence: a stray continuation byte, 0xC0,
        // 0xC1, or 0xF5 and up. `min` is the least code point that deserves the length.
        std::size_t need = 0;
        char32_t cp = 0, min = 0;
        if (lead >= 0xC2 && lead <= 0xDF) need = 1, cp = lead & 0x1F, min = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF) need = 2, cp = lead & 0x0F, min = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4) need = 3, cp = lead & 0x07, min = 0x10000;
        // The last continuation byte must lie inside the text, so a sequence cut off by the end is
        // malformed: E2 82 at the end gives two U+FFFD, one per byte.
        bool ok = need > 0 && i + need < text.size();
        for (std::size_t k = 1; ok && k <= need; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // Rejects what the lead byte alone cannot: overlong forms (E0 80 80), values past U+10FFFF
        // (F4 90 80 80) and encoded surrogates (ED A0 80).
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            units += u'\uFFFD';
            // Moves on by one byte only, so that the bytes after a bad lead are examined afresh
            // and a valid character there is kept.
            ++i;
            continue;
        }
        // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
        // D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
        i += need + 1;
    }
    return units;
}

// UTF-16 to UTF-8, joining surrogate pairs; a lone surrogate becomes U+FFFD.
std::string toUtf8(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            UTF8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // The low half was consumed with the high one; without this step it would be met again
            // as a lone surrogate.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            UTF8::append(out, 0xFFFD);
        } else {
            UTF8::append(out, unit);
        }
    }
    return out;
}

// A cursor, position_, moves forward over units_. Each reading method expects it on the first unit
// of its token and leaves it just past the last one. unit() does no bounds check, so atEnd() has
// to be ruled out first.
class Parser {
public:
    explicit Parser(std::string_view text) : units_(toUtf16(text)) {}

    OrderedJSON document()
    {
        skipSpace();
        OrderedJSON result = value(0);
        skipSpace();
        // One value makes up the whole text; anything but white space after it is an error.
        if (position_ != units_.size()) throw OrderedJSON::ParseError();
        return result;
    }

private:
    bool atEnd() const { return position_ >= units_.size(); }
    char16_t unit() const { return units_[position_]; }

    void skipSpace()
    {
        while (!atEnd() && (unit() == u' ' || unit() == u'\t' || unit() == u'\n' || unit() == u'\r')) ++position_;
    }

    void expect(std::u16string_view word)
    {
        for (char16_t c : word) {
            if (atEnd() || unit() != c) throw OrderedJSON::ParseError();
            ++position_;
        }
    }

    // `depth` counts the containers around this value. It grows only on entering an array or
    // object, so kMaxDepth nested containers are accepted and one more throws, which bounds the
    // recursion.
    OrderedJSON value(std::size_t depth)
    {
        if (atEnd()) throw OrderedJSON::ParseError();
        switch (unit()) {
        case u'"': return OrderedJSON::string(string());
        case u'[': return array(depth + 1);
        case u'{': return object(depth + 1);
        case u't': expect(u"true"); return OrderedJSON::boolean(true);
        case u'f': expect(u"false"); return OrderedJSON::boolean(false);
        case u'n': expect(u"null"); return OrderedJSON::null();
        // Whatever starts no other value lands here, including a stray "]" or ",", and number()
        // throws unless it finds a digit, or a minus and a digit.
        default: return OrderedJSON::number(number());
        }
    }

    OrderedJSON object(std::size_t depth)
    {
        if (depth > OrderedJSON::kMaxDepth) throw OrderedJSON::ParseError();
        ++position_;
        skipSpace();
        std::vector<OrderedJSON::Pair> pairs;
        if (!atEnd() && unit() == u'}') {
            ++position_;
            return OrderedJSON::makeObject(std::move(pairs));
        }
        for (;;) {
            skipSpace();
            // Checked after a comma too, so a trailing comma as in {"a":1,} is an error.
            if (atEnd() || unit() != u'"') throw OrderedJSON::ParseError();
            std::string key = string();
            skipSpace();
            expect(u":");
            skipSpace();
            OrderedJSON item = value(depth);
            // Duplicates are kept here in source order; makeObject() needs that order to let the
            // last value win.
            pairs.emplace_back(std::move(key), std::move(item));
            skipSpace();
            if (!atEnd() && unit() == u',') {
                ++position_;
                continue;
            }
            expect(u"}");
            return OrderedJSON::makeObject(std::move(pairs));
        }
    }

    OrderedJSON array(std::size_t depth)
    {
        if (depth > OrderedJSON::kMaxDepth) throw OrderedJSON::ParseError();
        ++position_;
        skipSpace();
        std::vector<OrderedJSON> elements;
        if (!atEnd() && unit() == u']') {
            ++position_;
            return OrderedJSON::array(std::move(elements));
        }
        for (;;) {
            skipSpace();
            // After a comma a value must follow: in [1,] the bracket reaches number(), which
            // throws.
            elements.push_back(value(depth));
            skipSpace();
            if (!atEnd() && unit() == u',') {
                ++position_;
                continue;
            }
            break;
        }
        expect(u"]");
        return OrderedJSON::array(std::move(elements));
    }

    static int hexDigit(char16_t c)
    {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }

    std::string string()
    {
        ++position_;
        std::u16string buffer;
        for (;;) {
            if (atEnd()) throw OrderedJSON::ParseError();
            char16_t c = units_[position_++];
            if (c == u'"') return toUtf8(buffer);
            // Control characters must be escaped in JSON; a raw line break inside a string is an
            // error.
            if (c < 0x20) throw OrderedJSON::ParseError();
            if (c != u'\\') {
                buffer += c;
                continue;
            }
            if (atEnd()) throw OrderedJSON::ParseError();
            char16_t e = units_[position_++];
            switch (e) {
            case u'"': buffer += u'"'; break;
            case u'\\': buffer += u'\\'; break;
            case u'/': buffer += u'/'; break;
            case u'b': buffer += u'\b'; break;
            case u'f': buffer += u'\f'; break;
            case u'n': buffer += u'\n'; break;
            case u'r': buffer += u'\r'; break;
            case u't': buffer += u'\t'; break;
            case u'u': {
                // Written as a subtraction, which cannot wrap since position_ never passes the
                // size.
                if (units_.size() - position_ < 4) throw OrderedJSON::ParseError();
                unsigned value = 0;
                for (int i = 0; i < 4; ++i) {
                    int digit = hexDigit(units_[position_ + static_cast<std::size_t>(i)]);
                    if (digit < 0) throw OrderedJSON::ParseError();
                    value = value * 16 + static_cast<unsigned>(digit);
                }
                position_ += 4;
                buffer += static_cast<char16_t>(value);
                break;
            }
            default: throw OrderedJSON::ParseError();
            }
        }
    }

    bool digitHere() const { return !atEnd() && unit() >= u'0' && unit() <= u'9'; }

    double number()
    {
        std::size_t start = position_;
        bool negative = false;
        if (!atEnd() && unit() == u'-') negative = true, ++position_;
        if (!digitHere()) throw OrderedJSON::ParseError();
        // A leading zero ends the integer part: of "01" only the 0 is read, and the caller then
        // throws on the 1 that is left.
        if (unit() == u'0') ++position_;
        else
            while (digitHere()) ++position_;
        if (!atEnd() && unit() == u'.') {
            ++position_;
            if (!digitHere()) throw OrderedJSON::ParseError();
            while (digitHere()) ++position_;
        }
        if (!atEnd() && (unit() == u'e' || unit() == u'E')) {
            ++position_;
            if (!atEnd() && (unit() == u'+' || unit() == u'-')) ++position_;
            if (!digitHere()) throw OrderedJSON::ParseError();
            while (digitHere()) ++position_;
        }
        std::string ascii;
        ascii.reserve(position_ - start);
        // The units scanned are all ASCII digits, signs, points or exponent letters, so narrowing
        // them loses nothing. The minus is left out and applied to the result, which makes "-0" a
        // negative zero.
        for (std::size_t i = start + (negative ? 1 : 0); i < position_; ++i) ascii += static_cast<char>(units_[i]);
        auto magnitude = FloatText::readDecimal(ascii);
        if (!magnitude) throw OrderedJSON::ParseError();
        return negative ? -*magnitude : *magnitude;
    }

    std::u16string units_;
    std::size_t position_ = 0;
};

} // namespace

OrderedJSON OrderedJSON::boolean(bool value)
{
    OrderedJSON json;
    json.value_ = value;
    return json;
}

OrderedJSON OrderedJSON::number(double value)
{
    OrderedJSON json;
    json.value_ = value;
    return json;
}

OrderedJSON OrderedJSON::string(std::string value)
{
    OrderedJSON json;
    json.value_ = std::move(value);
    return json;
}

OrderedJSON OrderedJSON::array(std::vector<OrderedJSON> elements)
{
    OrderedJSON json;
    json.value_ = std::move(elements);
    return json;
}

// Works as assigning properties in JavaScript does: a repeated key keeps its first place but takes
// the last value. Pairs b:1, 2:2, a:3, 1:4, b:5 end up as 1:4, 2:2, b:5, a:3.
OrderedJSON OrderedJSON::makeObject(std::vector<Pair> pairs)
{
    std::vector<Pair> unique;
    unique.reserve(pairs.size());
    std::unordered_map<std::string, std::size_t> seen;
    for (auto& pair : pairs) {
        // The map copies the key, and the pair is moved from only afterwards. The stored number is
        // the place in `unique` that a new key is about to take.
        auto [it, inserted] = seen.try_emplace(pair.first, unique.size());
        if (inserted) unique.push_back(std::move(pair));
        else unique[it->second].second = std::move(pair.second);
    }
    // The partition must be stable, since the keys that are no index keep their insertion order.
    auto firstOther = std::stable_partition(unique.begin(), unique.end(),
                                            [](const Pair& pair) { return arrayIndex(pair.first).has_value(); });
    // Only the front part is sorted, where each key has an index, so the dereferences hold.
    // Comparing numbers puts "9" before "10", which comparing text would not.
    std::stable_sort(unique.begin(), firstOther,
                     [](const Pair& a, const Pair& b) { return *arrayIndex(a.first) < *arrayIndex(b.first); });
    OrderedJSON json;
    json.value_ = std::move(unique);
    return json;
}

OrderedJSON OrderedJSON::parse(std::string_view text) { return Parser(text).document(); }

// The number a key stands for as an ECMAScript array index, 0 to 2^32 - 2, if it is written
// canonically: "0" and "42" are, "", "01", "-1" and "4294967295" are not.
std::optional<uint64_t> OrderedJSON::arrayIndex(std::string_view key)
{
    // Ten digits are the length of the largest index; the limit also keeps the sum below far from
    // overflowing.
    if (key.empty() || key.size() > 10) return std::nullopt;
    if (key.size() > 1 && key.front() == '0') return std::nullopt;
    uint64_t value = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 4294967294u) return std::nullopt;
    return value;
}

std::string OrderedJSON::quote(std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        // Unsigned, or the bytes of non-ASCII text could be negative where char is signed and pass
        // for control characters below.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hexDigits[c >> 4];
                out += hexDigits[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// A linear search by exact key. Null means either that there is no such member or that
// objectValue() gave none; a member holding JSON null gives a non-null pointer.
const OrderedJSON* OrderedJSON::operator[](std::string_view key) const
{
    if (auto* pairs = objectValue())
        for (const auto& pair : *pairs)
            if (pair.first == key) return &pair.second;
    return nullptr;
}

std::string OrderedJSON::stringified() const
{
    std::string out;
    print(out);
    return out;
}

// Appends to `out`, so that the whole tree is printed into one string by recursion.
void OrderedJSON::print(std::string& out) const
{
    switch (kind()) {
    case Kind::boolean: out += std::get<bool>(value_) ? "true" : "false"; return;
    case Kind::null: out += "null"; return;
    case Kind::number: {
        double x = std::get<double>(value_);
        // JSON has no NaN or infinity; they print as null, as in JSON.stringify, so such a number
        // does not survive a round trip.
        out += std::isfinite(x) ? Units::jsString(x) : "null";
        return;
    }
    case Kind::string: out += quote(std::get<std::string>(value_)); return;
    case Kind::array: {
        out += '[';
        bool first = true;
        for (const auto& element : std::get<std::vector<OrderedJSON>>(value_)) {
            if (!first) out += ',';
            first = false;
            element.print(out);
        }
        out += ']';
        return;
    }
    case Kind::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : std::get<std::vector<Pair>>(value_)) {
            if (!first) out += ',';
            first = false;
            out += quote(key);
            out += ':';
            item.print(out);
        }
        out += '}';
        return;
    }
    }
}

} // namespace kovra
