#pragma once
// The one value type for loose JSON: answers of web services, stored files, records on their way
// to and from text. Objects keep insertion order (a repeated key keeps its first place and takes
// the last value) and answer lookups through a hash index once they grow, so large documents stay
// fast. A lookup gives nullptr for "absent", which is not the same as a JSON null.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Base/Error.hpp"

namespace kovra {

class Json;
struct JsonMember;
using JsonArray = std::vector<Json>;

// Malformed text for the parser, or a value the writer cannot print (NaN, infinity).
class JsonError : public Error {
public:
    using Error::Error;
};

// A JSON number: the double every reader sees, plus the exact 64-bit integer when the value was
// written or built as an integer, or the exact decimal when it was written or built as one with at
// most 18 significant digits, so that large ids and amounts survive a round trip unchanged.
class JsonNumber {
public:
    JsonNumber() = default;
    explicit JsonNumber(double value) : value_(value) {}
    explicit JsonNumber(int64_t value) : value_(static_cast<double>(value)), signed_(value), exact_(Exact::signedInt) {}
    explicit JsonNumber(uint64_t value);
    // units × 10^-places, written digit for digit: (12345678, 6) is 12.345678. Places up to 255.
    static JsonNumber decimal(int64_t units, int places);

    double value() const noexcept { return value_; }
    // The integer this number holds exactly, whether it came as an integer or as an integral
    // double inside the range; none for fractions, NaN, infinities and values out of range.
    std::optional<int64_t> int64() const noexcept;
    std::optional<uint64_t> uint64() const noexcept;
    bool hasExactInteger() const noexcept { return exact_ == Exact::signedInt || exact_ == Exact::unsignedInt; }
    // The number as a whole count of 10^-places (0 to 18) when it holds one exactly: an exact
    // integer, or an exact decimal without further non-zero places; none for a plain double, a
    // finer fraction and a count beyond 64 bits.
    std::optional<int64_t> units(int places) const noexcept;
    // The exact decimal's text in ECMAScript's plain form ("12.5", "-0.000001"); none for every
    // other number and for decimals below 10^-6 in magnitude, which ECMAScript writes with an
    // exponent.
    std::optional<std::string> decimalText() const;

    // Equal exact integers when both have one, else equal doubles.
    bool operator==(const JsonNumber& other) const noexcept;

private:
    enum class Exact : uint8_t { none, signedInt, unsignedInt, decimal };
    // The decimal without trailing zeros in its places.
    std::pair<int64_t, int> normalDecimal() const noexcept;

    double value_ = 0;
    union {
        int64_t signed_ = 0; // signedInt: the value; decimal: the units
        uint64_t unsigned_;
    };
    Exact exact_ = Exact::none;
    uint8_t places_ = 0; // decimal only
};

// Members in insertion order. Small objects are searched directly; from kIndexThreshold members
// on, an open-addressing table of member positions answers lookups in constant time.
class JsonObject {
public:
    static constexpr std::size_t kIndexThreshold = 12;

    JsonObject() noexcept;
    JsonObject(const JsonObject& other);
    JsonObject(JsonObject&& other) noexcept;
    JsonObject& operator=(const JsonObject& other);
    JsonObject& operator=(JsonObject&& other) noexcept;
    ~JsonObject();

    std::size_t size() const noexcept;
    bool empty() const noexcept;

    const Json* find(std::string_view key) const;
    Json* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Replaces the value of an existing key in its place, or appends the key.
    Json& set(std::string key, Json value);
    // Removes a key; later members keep their order. Gives whether the key was there.
    bool erase(std::string_view key);

    const std::vector<JsonMember>& members() const noexcept;
    std::vector<JsonMember>::const_iterator begin() const noexcept;
    std::vector<JsonMember>::const_iterator end() const noexcept;

    // Same members in the same order.
    bool operator==(const JsonObject& other) const;

    void reserve(std::size_t count);
    // Overwrites every key and value text with zeros and leaves the object empty.
    void wipe() noexcept;

private:
    std::ptrdiff_t position(std::string_view key) const;
    void rebuildIndex();
    void indexInsert(uint32_t member, std::size_t hash);

    std::vector<JsonMember> members_;
    std::vector<uint32_t> index_; // slot holds member position + 1; 0 is empty
};

struct JsonParseOptions {
    // A top-level value that is not an object or an array.
    bool allowFragments = false;
    std::size_t maxDepth = 512;
    std::size_t maxBytes = 64u << 20;
};

class Json {
public:
    enum class Type : uint8_t { null, boolean, number, string, array, object };

    Json() noexcept = default;
    Json(std::nullptr_t) noexcept {}
    Json(bool value) noexcept : value_(value) {}
    Json(double value) noexcept : value_(JsonNumber(value)) {}
    Json(int value) noexcept : value_(JsonNumber(static_cast<int64_t>(value))) {}
    Json(long value) noexcept : value_(JsonNumber(static_cast<int64_t>(value))) {}
    Json(long long value) noexcept : value_(JsonNumber(static_cast<int64_t>(value))) {}
    Json(unsigned value) noexcept : value_(JsonNumber(static_cast<int64_t>(value))) {}
    Json(unsigned long value) noexcept : value_(JsonNumber(static_cast<uint64_t>(value))) {}
    Json(unsigned long long value) noexcept : value_(JsonNumber(static_cast<uint64_t>(value))) {}
    Json(JsonNumber value) noexcept : value_(value) {}
    Json(std::string value) noexcept : value_(std::move(value)) {}
    Json(std::string_view value) : value_(std::string(value)) {}
    Json(const char* value) : value_(std::string(value)) {}
    Json(JsonArray value) noexcept : value_(std::move(value)) {}
    Json(JsonObject value) noexcept;

    static Json emptyArray() { return Json(JsonArray{}); }
    static Json emptyObject();
    // An object of these members in this order: Json::objectOf({{"id", 1}, {"name", "x"}}).
    static Json objectOf(std::initializer_list<std::pair<std::string_view, Json>> members);

    Type type() const noexcept { return static_cast<Type>(value_.index()); }
    bool isNull() const noexcept { return type() == Type::null; }
    bool isBool() const noexcept { return type() == Type::boolean; }
    bool isNumber() const noexcept { return type() == Type::number; }
    bool isString() const noexcept { return type() == Type::string; }
    bool isArray() const noexcept { return type() == Type::array; }
    bool isObject() const noexcept { return type() == Type::object; }

    // Strict reads: the value when it is of that type, else none / nullptr.
    std::optional<bool> boolean() const noexcept;
    std::optional<double> number() const noexcept;
    const JsonNumber* numberValue() const noexcept { return std::get_if<JsonNumber>(&value_); }
    const std::string* string() const noexcept { return std::get_if<std::string>(&value_); }
    const JsonArray* array() const noexcept { return std::get_if<JsonArray>(&value_); }
    JsonArray* array() noexcept { return std::get_if<JsonArray>(&value_); }
    const JsonObject* object() const noexcept { return std::get_if<JsonObject>(&value_); }
    JsonObject* object() noexcept { return std::get_if<JsonObject>(&value_); }

    // The casts of the platform's JSON reader, where true and false arrive as the numbers 1 and 0:
    // a double from a number or a Boolean; an integer from a number that holds one exactly, or a
    // Boolean; a Boolean from a Boolean or from the numbers exactly 0 and 1.
    std::optional<double> looseDouble() const noexcept;
    std::optional<int64_t> looseInt64() const noexcept;
    std::optional<bool> looseBool() const noexcept;
    // An integer held exactly by a number (never by a Boolean).
    std::optional<int64_t> exactInt64() const noexcept;
    std::optional<uint64_t> exactUInt64() const noexcept;

    // Member of an object / element of an array; nullptr when absent or of another type.
    const Json* find(std::string_view key) const;
    Json* find(std::string_view key);
    const Json* at(std::size_t index) const noexcept;
    std::size_t size() const noexcept; // members or elements; 0 for scalars

    // Makes this null value an object (or array) on first use; throws JsonError on another type.
    Json& set(std::string key, Json value);
    Json& push(Json value);

    static Json parse(std::string_view text, const JsonParseOptions& options = {});
    // Compact text in JSON.stringify's form; pretty text has two-space indents, " : " between name
    // and value and member names sorted at every level. Neither escapes "/". Throws JsonError for
    // NaN or an infinity anywhere in the value.
    std::string dump() const;
    std::string dumpPretty() const;

    // Structural equality; numbers compare by value (and exact integer), objects by member order.
    bool operator==(const Json& other) const;

    // Overwrites every text of the value (member names too) with zeros and makes it null: for
    // trees that carried secrets on their way to or from a record.
    void wipe() noexcept;

private:
    std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject> value_;
};

struct JsonMember {
    std::string key;
    Json value;
    bool operator==(const JsonMember& other) const { return key == other.key && value == other.value; }
};

// Wipes a tree when the scope ends, also by an exception.
class JsonWipe {
public:
    explicit JsonWipe(Json& tree) noexcept : tree_(tree) {}
    ~JsonWipe() { tree_.wipe(); }
    JsonWipe(const JsonWipe&) = delete;
    JsonWipe& operator=(const JsonWipe&) = delete;

private:
    Json& tree_;
};

// Defined here, where JsonMember is complete.
inline JsonObject::JsonObject() noexcept = default;
inline Json::Json(JsonObject value) noexcept : value_(std::move(value)) {}
inline Json Json::emptyObject() { return Json(JsonObject{}); }

} // namespace kovra
