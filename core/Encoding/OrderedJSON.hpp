#pragma once
// A JSON value that keeps object keys in the order ECMAScript's JSON.parse gives them (array-index
// keys ascending first, then the others in document order; a repeated key keeps its first place
// and its last value) and prints as JSON.stringify prints without indentation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Base/Error.hpp"

namespace kovra {

class OrderedJSON {
public:
    enum class Kind : uint8_t { boolean, number, string, array, object, null };
    using Pair = std::pair<std::string, OrderedJSON>;

    // The parser's one error; it says nothing about where or why.
    class ParseError : public Error {
    public:
        ParseError() : Error("malformed JSON") {}
    };

    OrderedJSON() = default; // null
    static OrderedJSON boolean(bool value);
    static OrderedJSON number(double value);
    static OrderedJSON string(std::string value);
    static OrderedJSON array(std::vector<OrderedJSON> elements);
    static OrderedJSON null() { return OrderedJSON(); }
    // An object from pairs in document order, reordered and merged as JSON.parse does.
    static OrderedJSON makeObject(std::vector<Pair> pairs);

    // Any JSON value (scalars at the top level too); nesting deeper than kMaxDepth is an error.
    static constexpr std::size_t kMaxDepth = 512;
    static OrderedJSON parse(std::string_view text);

    Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    // Compact JSON; numbers as ECMAScript writes them, NaN and infinities as null.
    std::string stringified() const;
    // The value of the first pair with this key when this is an object; else nullptr.
    const OrderedJSON* operator[](std::string_view key) const;
    const std::string* stringValue() const noexcept { return std::get_if<std::string>(&value_); }
    const std::vector<OrderedJSON>* arrayValue() const noexcept { return std::get_if<std::vector<OrderedJSON>>(&value_); }
    const std::vector<Pair>* objectValue() const noexcept { return std::get_if<std::vector<Pair>>(&value_); }

    // The value of a canonical array index key "0" … "4294967294"; none for any other key.
    static std::optional<uint64_t> arrayIndex(std::string_view key);
    // A JSON string literal: ", \\, \b \t \n \f \r escaped, other controls as \u00xx, the rest as is.
    static std::string quote(std::string_view text);

    // Equal exactly when the printed texts are equal.
    bool operator==(const OrderedJSON& other) const { return stringified() == other.stringified(); }

private:
    void print(std::string& out) const;

    std::variant<bool, double, std::string, std::vector<OrderedJSON>, std::vector<Pair>, std::monostate> value_ =
        std::monostate{};
};

} // namespace kovra
