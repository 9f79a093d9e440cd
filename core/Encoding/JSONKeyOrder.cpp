/*
 * Walks the raw bytes of a JSON text and collects the member names of a single object, stepping
 * over the values without building them. One cursor moves forward only; names are decoded by the
 * full parser, so escapes come out as text, while values are merely skipped. The free function
 * then drops repeated names by comparing their canonical forms.
 */
#include "Encoding/JSONKeyOrder.hpp"

#include <unordered_set>

#include "Encoding/Graphemes.hpp"
#include "Encoding/Json.hpp"

namespace kovra::JSONKeyOrder {

namespace {

class Scanner {
public:
    explicit Scanner(BytesView data) : data_(data) {}

    // A name to descend into must already be in canonical form. The keys gathered on the way to it
    // are dropped: the first match runs this method again on the member's value, and a value that
    // is no object gives an empty list.
    std::vector<std::string> objectKeys(const std::optional<std::string>& descendInto)
    {
        skipSpace();
        if (atEnd() || byte() != '{') return {};
        ++at_;
        std::vector<std::string> keys;
        for (;;) {
            skipSpace();
            if (atEnd() || byte() == '}') break;
            auto key = stringToken();
            if (!key) break;
            skipSpace();
            ++at_; // the ':' is taken on trust
            if (descendInto && Graphemes::canonicalForm(*key) == *descendInto) return objectKeys(std::nullopt);
            keys.push_back(std::move(*key));
            skipValue();
            skipSpace();
            if (!atEnd() && byte() == ',') ++at_;
        }
        if (descendInto) return {};
        return keys;
    }

private:
    bool atEnd() const { return at_ >= data_.size(); }
    uint8_t byte() const { return data_[at_]; }

    void skipSpace()
    {
        while (!atEnd() && (byte() == ' ' || byte() == '\t' || byte() == '\n' || byte() == '\r')) ++at_;
    }

    std::optional<std::string> stringToken()
    {
        if (atEnd() || byte() != '"') return std::nullopt;
        std::size_t start = at_;
        // A backslash takes the next byte with it, so an escaped quote does not end the token.
        // That step may land past the last byte, which is why atEnd() tests with >=.
        ++at_;
        while (!atEnd() && byte() != '"') at_ += byte() == '\\' ? 2 : 1;
        if (atEnd()) return std::nullopt;
        ++at_;
        try {
            std::string_view token(reinterpret_cast<const char*>(data_.data()) + start, at_ - start);
            // The token is a bare string, which the parser accepts only as a fragment.
            Json decoded = Json::parse(token, {.allowFragments = true});
            if (auto* text = decoded.string()) return *text;
        } catch (const JsonError&) {
        }
        return std::nullopt;
    }

    void skipValue()
    {
        skipSpace();
        if (atEnd()) return;
        if (byte() == '"') {
            stringToken();
            return;
        }
        if (byte() == '[' || byte() == '{') {
            // Both kinds of bracket share one counter, and strings are stepped over whole so that
            // brackets inside them do not count: [1,{"a":"]"}] goes 1, 2, 1 and returns at the
            // last bracket.
            std::size_t depth = 0;
            while (!atEnd()) {
                uint8_t c = byte();
                if (c == '"') {
                    stringToken();
                } else if (c == '[' || c == '{') {
                    ++depth;
                    ++at_;
                } else if (c == ']' || c == '}') {
                    ++at_;
                    if (depth == 1) return;
                    --depth;
                } else {
                    ++at_;
                }
            }
            return;
        }
        while (!atEnd() && byte() != ',' && byte() != '}' && byte() != ']') ++at_;
    }

    BytesView data_;
    std::size_t at_ = 0;
};

} // namespace

std::vector<std::string> keys(BytesView data, std::optional<std::string_view> key)
{
    std::optional<std::string> target;
    if (key) target = Graphemes::canonicalForm(std::string(*key));
    auto found = Scanner(data).objectKeys(target);
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (auto& name : found)
        if (seen.insert(Graphemes::canonicalForm(name)).second) unique.push_back(std::move(name));
    return unique;
}

} // namespace kovra::JSONKeyOrder
