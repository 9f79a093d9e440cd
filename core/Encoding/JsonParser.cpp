// Strict RFC 8259 reader of Json values: no comments, no trailing commas, no leading zeros, UTF-8
// checked, \u escapes joined into surrogate pairs, nesting and size bounded.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "Encoding/FloatText.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UTF8.hpp"

namespace kovra {

namespace {

// Recursive descent over one cursor: the reading methods move p_ past what they have taken, and
// errors leave through fail() as a JsonError with the byte offset of p_. object(), array() and
// string() expect p_ on their opening character, which the caller has already looked at. p_ may
// reach end_ after any step, so a check against end_ comes before *p_ is read.
class Parser {
public:
    Parser(std::string_view text, const JsonParseOptions& options)
        : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()), options_(options)
    {
    }

    Json document()
    {
        skipSpace();
        if (p_ == end_) fail("no value");
        if (!options_.allowFragments && *p_ != '{' && *p_ != '[') fail("top-level value is not an object or array");
        // Depth 0 means outside any container, so the outermost object or array is level 1, and
        // with maxDepth 512 the 513th nested level is refused.
        Json result = value(0);
        skipSpace();
        if (p_ != end_) fail("unexpected text after the value");
        return result;
    }

private:
    [[noreturn]] void fail(const char* what) const
    {
        throw JsonError("invalid JSON: " + std::string(what) + " at offset " + std::to_string(p_ - begin_));
    }

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    void expectWord(std::string_view word)
    {
        // The length is compared first so the view cannot reach past end_. A longer word such as
        // truex passes here and fails at the caller, which finds x instead of a separator or the
        // end.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            fail("unexpected character");
        p_ += word.size();
    }

    // depth counts the containers around this value; scalars do not add to it. Any other first
    // character goes to number(), which rejects it unless it is a minus sign or a digit.
    Json value(std::size_t depth)
    {
        if (p_ == end_) fail("unexpected end");
        switch (*p_) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return Json(string());
        case 't': expectWord("true"); return Json(true);
        case 'f': expectWord("false"); return Json(false);
        case 'n': expectWord("null"); return Json(nullptr);
        default: return Json(number());
        }
    }

    Json object(std::size_t depth)
    {
        if (depth > options_.maxDepth) fail("nesting too deep");
        ++p_;
        JsonObject members;
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return Json(std::move(members));
        }
        for (;;) {
            skipSpace();
            // A comma leads back here, so {"a":1,} fails on its closing brace. That is why the
            // empty object is handled before the loop.
            if (p_ == end_ || *p_ != '"') fail("expected a member name");
            std::string key = string();
            skipSpace();
            if (p_ == end_ || *p_ != ':') fail("expected ':'");
            ++p_;
            skipSpace();
            members.set(std::move(key), value(depth));
            skipSpace();
            if (p_ == end_) fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != '}') fail("expected ',' or '}'");
            ++p_;
            return Json(std::move(members));
        }
    }

    Json array(std::size_t depth)
    {
        if (depth > options_.maxDepth) fail("nesting too deep");
        ++p_;
        JsonArray elements;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return Json(std::move(elements));
        }
        for (;;) {
            skipSpace();
            // [1,] fails inside value(): the closing bracket falls through to number(), which
            // rejects it.
            elements.push_back(value(depth));
            skipSpace();
            if (p_ == end_) fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != ']') fail("expected ',' or ']'");
            ++p_;
            return Json(std::move(elements));
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // p_ moves only once all four digits are valid, so the offset of a bad digit's error is that
    // of the first one.
    unsigned hex4()
    {
        if (end_ - p_ < 4) fail("truncated \\u escape");
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hexDigit(p_[i]);
            if (digit < 0) fail("bad \\u escape");
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        p_ += 4;
        return unit;
    }


    // Length of the well-formed UTF-8 sequence starting at p_ (lead byte >= 0x80), or 0.
    std::size_t utf8Length() const
    {
        auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        // The bound is tested before the byte is read, so a sequence cut off by the end of the
        // text gives 0.
        auto in = [&](std::ptrdiff_t i, unsigned lo, unsigned hi) { return p_ + i < end_ && byte(i) >= lo && byte(i) <= hi; };
        unsigned lead = byte(0);
        // 0xC0 and 0xC1 could only begin overlong forms and 0x80 to 0xBF are continuation bytes;
        // both reach the final return 0.
        if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            // The second byte's range narrows for two leads: after 0xE0 it starts at 0xA0 to shut
            // out overlong forms, after 0xED it ends at 0x9F to shut out the surrogates. E2 82 AC
            // passes and gives 3.
            unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
            return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            // 0xF0 needs at least 0x90 to rule out overlong forms; 0xF4 stops at 0x8F because
            // U+10FFFF is the last code point.
            unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
            return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    // Copies each run of plain ASCII in one append, then handles the character that ended it: the
    // closing quote, a multi-byte sequence, an escape or an error.
    std::string string()
    {
        ++p_; // opening quote
        std::string out;
        for (;;) {
            const char* run = p_;
            while (p_ != end_) {
                auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ == end_) fail("unterminated string");
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c < 0x20) fail("control character in string");
            if (c >= 0x80) {
                std::size_t length = utf8Length();
                if (length == 0) fail("invalid UTF-8");
                out.append(p_, length);
                p_ += length;
                continue;
            }
            ++p_; // backslash
            if (p_ == end_) fail("unterminated string");
            char e = *p_++;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned unit = hex4();
                if (unit >= 0xDC00 && unit <= 0xDFFF) fail("lone surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail("lone surrogate");
                    p_ += 2;
                    unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("lone surrogate");
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                UTF8::append(out, unit);
                break;
            }
            // Steps back so that the offset points at the escape letter itself.
            default: --p_; fail("bad escape");
            }
        }
    }

    static bool isDigit(const char* p) { return *p >= '0' && *p <= '9'; }

    // A literal with a fraction and up to 18 significant digits keeps its exact decimal; "-0.0"
    // stays the double -0.
    static std::optional<JsonNumber> exactDecimal(const char* whole, const char* wholeEnd, const char* fraction,
                                                  const char* fractionEnd, bool negative)
    {
        // Trailing zeros count as places: 0.10 gives units 10 and places 2. JsonNumber::decimal()
        // throws above 255, so such literals are left to the double.
        const auto places = fractionEnd - fraction;
        if (places > 255) return std::nullopt;
        int64_t units = 0;
        int significant = 0;
        // units and significant carry over from the whole part to the fraction, so 12.5 builds 1,
        // 12, 125. Leading zeros are not counted: 0.00125 has three significant digits, units 125
        // and places 5.
        auto take = [&](const char* from, const char* to) {
            for (const char* c = from; c != to; ++c) {
                // Counted before the multiplication: 18 digits always fit, a 19th may not.
                if ((units != 0 || *c != '0') && ++significant > 18) return false;
                units = units * 10 + (*c - '0');
            }
            return true;
        };
        if (!take(whole, wholeEnd) || !take(fraction, fractionEnd)) return std::nullopt;
        if (units == 0 && negative) return std::nullopt;
        return JsonNumber::decimal(negative ? -units : units, static_cast<int>(places));
    }

    JsonNumber number()
    {
        const char* start = p_;
        bool negative = false;
        if (p_ != end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_ || !isDigit(p_)) fail("unexpected character");
        const char* digits = p_;
        // A leading zero stands alone: in 012 the number ends after 0 and the caller rejects the
        // 1.
        if (*p_ == '0') ++p_;
        else
            while (p_ != end_ && isDigit(p_)) ++p_;
        const char* digitsEnd = p_;
        bool integral = true;
        const char* fraction = nullptr;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            fraction = p_;
            if (p_ == end_ || !isDigit(p_)) fail("digit expected after '.'");
            while (p_ != end_ && isDigit(p_)) ++p_;
        }
        const char* fractionEnd = p_;
        bool exponent = false;
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            exponent = true;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(p_)) fail("digit expected in exponent");
            while (p_ != end_ && isDigit(p_)) ++p_;
        }
        if (integral) {
            uint64_t magnitude = 0;
            // Digits beyond uint64_t make from_chars report an error, and the literal falls
            // through to the double below, as do negatives under -2^63.
            auto [end, error] = std::from_chars(digits, digitsEnd, magnitude);
            if (error == std::errc() && end == digitsEnd) {
                if (!negative) return JsonNumber(magnitude);
                // "-0" stays the double -0, as ECMAScript reads it; it still reads as the integer 0.
                if (magnitude == 0) return JsonNumber(-0.0);
                // 2^63 is let in because its negative is INT64_MIN; the subtraction wraps in
                // unsigned arithmetic and the cast gives the negative value.
                if (magnitude <= (uint64_t{1} << 63))
                    return JsonNumber(static_cast<int64_t>(0 - magnitude));
            }
        }
        // A literal with an exponent, such as 1.25e3, stays a plain double.
        if (fraction && !exponent) {
            if (auto exact = exactDecimal(digits, digitsEnd, fraction, fractionEnd, negative)) return *exact;
        }
        // digits starts behind the minus sign, so the sign is put back on the result.
        auto value = FloatText::readDecimal(std::string_view(digits, static_cast<std::size_t>(p_ - digits)));
        if (!value || std::isinf(*value)) {
            // Moved back so that the offset names the start of the number.
            p_ = start;
            fail("number out of range");
        }
        return JsonNumber(negative ? -*value : *value);
    }

    const char* p_;
    const char* begin_;
    const char* end_;
    // A reference is enough, since the parser lives only within parse(), whose options outlive it.
    const JsonParseOptions& options_;
};

} // namespace

Json Json::parse(std::string_view text, const JsonParseOptions& options)
{
    if (text.size() > options.maxBytes) throw JsonError("invalid JSON: text too large");
    return Parser(text, options).document();
}

} // namespace kovra
