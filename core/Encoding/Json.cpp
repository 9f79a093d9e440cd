/*
 * Holds the exact arithmetic behind JSON numbers, the ordered member list with its hash index, and
 * the reads and edits of the value type that wraps both. A number carries a double plus, when
 * known, an exact integer or decimal, which conversions and comparison prefer. An object keeps its
 * members in a vector; the index beside it stores positions only, so an edit that adds or moves
 * members has to bring it up to date. Typed reads and lookups give none or nullptr on a mismatch,
 * while set and push throw unless the value is null or already fits.
 */
#include "Encoding/Json.hpp"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include "Encoding/Decimal.hpp"

#include <openssl/crypto.h>

namespace kovra {

// ---- JsonNumber ----------------------------------------------------------------------------

JsonNumber::JsonNumber(uint64_t value) : value_(static_cast<double>(value))
{
    // Values up to 2^63 - 1 are stored as signedInt, so unsignedInt means beyond int64_t; int64()
    // and operator== rely on that split.
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        signed_ = static_cast<int64_t>(value);
        exact_ = Exact::signedInt;
    } else {
        unsigned_ = value;
        exact_ = Exact::unsignedInt;
    }
}

namespace {

// Places must stay within 0 to 18, as units() ensures: 10^18 fits int64_t, 10^19 does not.
constexpr int64_t pow10(int places) noexcept
{
    int64_t out = 1;
    while (places-- > 0) out *= 10;
    return out;
}

// value × 10^places, none when it leaves 64 bits.
std::optional<int64_t> scaled(int64_t value, int places) noexcept
{
    int64_t out = 0;
    if (__builtin_mul_overflow(value, pow10(places), &out)) return std::nullopt;
    return out;
}

// Negates in unsigned arithmetic, because -INT64_MIN overflows int64_t; here it comes out as 2^63.
uint64_t magnitudeOf(int64_t value) noexcept
{
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

Decimal decimalOf(int64_t units, int places)
{
    return Decimal(BigUInt(magnitudeOf(units)), -places, units < 0);
}

} // namespace

JsonNumber JsonNumber::decimal(int64_t units, int places)
{
    if (places < 0 || places > 255) throw JsonError("JSON decimal places out of range");
    JsonNumber out;
    // Both operands exact: the quotient is the correctly rounded double.
    if (magnitudeOf(units) < (uint64_t{1} << 53) && places <= 22) {
        // 10^22 is the largest power of ten a double holds exactly, hence the limit on places.
        // (125, 1) gives 125 / 10 = 12.5.
        double divisor = 1;
        for (int i = 0; i < places; ++i) divisor *= 10;
        out.value_ = static_cast<double>(units) / divisor;
    } else {
        out.value_ = decimalOf(units, places).toDouble();
    }
    out.signed_ = units;
    out.exact_ = Exact::decimal;
    out.places_ = static_cast<uint8_t>(places);
    return out;
}

// Strips trailing zeros so that equal decimals share one form: (1250, 3) becomes (125, 2), and
// zero units run down to (0, 0). Only meaningful while exact_ is decimal, which the callers check
// first.
std::pair<int64_t, int> JsonNumber::normalDecimal() const noexcept
{
    int64_t units = signed_;
    int places = places_;
    while (places > 0 && units % 10 == 0) {
        units /= 10;
        --places;
    }
    return {units, places};
}

std::optional<int64_t> JsonNumber::int64() const noexcept
{
    if (exact_ == Exact::signedInt) return signed_;
    if (exact_ == Exact::unsignedInt) return std::nullopt;
    if (exact_ == Exact::decimal) {
        // 5.0 is held as (50, 1), becomes (5, 0) and gives 5; 5.5 keeps one place and gives none.
        const auto [units, places] = normalDecimal();
        return places == 0 ? std::optional<int64_t>(units) : std::nullopt;
    }
    // 2^63 itself is out of range; every double below it in magnitude converts exactly.
    if (std::trunc(value_) == value_ && value_ >= -0x1p63 && value_ < 0x1p63) return static_cast<int64_t>(value_);
    return std::nullopt;
}

std::optional<uint64_t> JsonNumber::uint64() const noexcept
{
    if (exact_ == Exact::unsignedInt) return unsigned_;
    if (exact_ == Exact::signedInt || exact_ == Exact::decimal) {
        const auto value = int64();
        return value && *value >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(*value)) : std::nullopt;
    }
    // The cast is undefined from 2^64 on, so the bound is exclusive. NaN and the infinities fail
    // the comparisons; -0.0 passes and gives 0.
    if (std::trunc(value_) == value_ && value_ >= 0 && value_ < 0x1p64) return static_cast<uint64_t>(value_);
    return std::nullopt;
}

std::optional<int64_t> JsonNumber::units(int places) const noexcept
{
    if (places < 0 || places > 18) return std::nullopt;
    if (exact_ == Exact::decimal) {
        const auto [units, own] = normalDecimal();
        if (own > places) return std::nullopt;
        return scaled(units, places - own);
    }
    const auto whole = int64();
    return whole ? scaled(*whole, places) : std::nullopt;
}

std::optional<std::string> JsonNumber::decimalText() const
{
    if (exact_ != Exact::decimal) return std::nullopt;
    const auto [units, places] = normalDecimal();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitudeOf(units)).ptr;
    const auto count = static_cast<int>(end - digits);
    // count - places tells where the decimal point falls: (1, 6) gives -5 and prints as 0.000001,
    // while (1, 7) gives -6 and is refused. Zero has lost its places by now and prints as 0.
    if (units != 0 && count - places < -5) return std::nullopt;
    // Written straight from the digits: this runs for every such number a document holds.
    std::string out = units < 0 ? "-" : "";
    // (125, 1) has three digits and whole 2, giving 12.5; (5, 2) has one digit and whole -1, so
    // one zero is filled in, giving 0.05.
    const int whole = count - places;
    if (whole <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-whole), '0');
        out.append(digits, end);
    } else {
        out.append(digits, digits + whole);
        if (places > 0) {
            out += '.';
            out.append(digits + whole, end);
        }
    }
    return out;
}

bool JsonNumber::operator==(const JsonNumber& other) const noexcept
{
    if (exact_ == Exact::none || other.exact_ == Exact::none) return value_ == other.value_;
    if (exact_ != Exact::decimal && other.exact_ != Exact::decimal)
        return exact_ == other.exact_ && signed_ == other.signed_;
    // An unsignedInt exceeds int64_t, which bounds a decimal's units, so the two cannot be equal.
    if (exact_ == Exact::unsignedInt || other.exact_ == Exact::unsignedInt) return false;
    // An integer is taken as a decimal without places, so 1.0, normalised from (10, 1) to (1, 0),
    // equals 1.
    const auto mine = exact_ == Exact::decimal ? normalDecimal() : std::pair<int64_t, int>(signed_, 0);
    const auto theirs = other.exact_ == Exact::decimal ? other.normalDecimal() : std::pair<int64_t, int>(other.signed_, 0);
    return mine == theirs;
}

// ---- JsonObject ----------------------------------------------------------------------------

namespace {

std::size_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

} // namespace

JsonObject::JsonObject(const JsonObject& other) = default;
JsonObject& JsonObject::operator=(const JsonObject& other) = default;
JsonObject::JsonObject(JsonObject&& other) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&& other) noexcept = default;
JsonObject::~JsonObject() = default;

std::size_t JsonObject::size() const noexcept { return members_.size(); }
bool JsonObject::empty() const noexcept { return members_.empty(); }
const std::vector<JsonMember>& JsonObject::members() const noexcept { return members_; }
std::vector<JsonMember>::const_iterator JsonObject::begin() const noexcept { return members_.begin(); }
std::vector<JsonMember>::const_iterator JsonObject::end() const noexcept { return members_.end(); }
bool JsonObject::operator==(const JsonObject& other) const { return members_ == other.members_; }
void JsonObject::reserve(std::size_t count) { members_.reserve(count); }

namespace {
// Covers the whole capacity, since longer text held earlier may remain behind the current end.
// OPENSSL_cleanse is not optimised away as a plain memset before a release can be.
void wipeText(std::string& text) noexcept
{
    OPENSSL_cleanse(text.data(), text.capacity());
    text.clear();
}
} // namespace

void JsonObject::wipe() noexcept
{
    for (auto& member : members_) {
        wipeText(member.key);
        member.value.wipe();
    }
    members_.clear();
    index_.clear();
}

// Gives the place in members_, or -1. Without an index the members are searched in order; with
// one, the probe runs from the key's hash slot to a match or an empty slot. The loop ends only
// because set() and rebuildIndex() keep at least half of the slots empty.
std::ptrdiff_t JsonObject::position(std::string_view key) const
{
    if (index_.empty()) {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (members_[i].key == key) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hashKey(key) & mask;; slot = (slot + 1) & mask) {
        uint32_t entry = index_[slot];
        if (entry == 0) return -1;
        if (members_[entry - 1].key == key) return static_cast<std::ptrdiff_t>(entry - 1);
    }
}

// The key must not be in the table yet and a slot must be free; neither is checked here.
void JsonObject::indexInsert(uint32_t member, std::size_t hash)
{
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = member + 1;
}

void JsonObject::rebuildIndex()
{
    index_.clear();
    if (members_.size() < kIndexThreshold) return;
    // Stays a power of two, because lookups use capacity - 1 as a bit mask.
    std::size_t capacity = 32;
    while (capacity < members_.size() * 2) capacity *= 2; // load factor at most 1/2
    index_.assign(capacity, 0);
    for (std::size_t i = 0; i < members_.size(); ++i)
        indexInsert(static_cast<uint32_t>(i), hashKey(members_[i].key));
}

const Json* JsonObject::find(std::string_view key) const
{
    auto at = position(key);
    return at < 0 ? nullptr : &members_[static_cast<std::size_t>(at)].value;
}

Json* JsonObject::find(std::string_view key)
{
    auto at = position(key);
    return at < 0 ? nullptr : &members_[static_cast<std::size_t>(at)].value;
}

// The returned reference points into members_, so a later append or erase may invalidate it.
Json& JsonObject::set(std::string key, Json value)
{
    auto at = position(key);
    if (at >= 0) {
        auto& slot = members_[static_cast<std::size_t>(at)].value;
        slot = std::move(value);
        return slot;
    }
    // Slots store position + 1 in 32 bits, with 0 for empty, so the member count has to stay below
    // that range.
    if (members_.size() >= std::numeric_limits<uint32_t>::max() - 1) throw JsonError("JSON object too large");
    // Hashed before the key is moved into the new member.
    std::size_t hash = index_.empty() ? 0 : hashKey(key);
    members_.push_back(JsonMember{std::move(key), std::move(value)});
    // The 12th member creates the table with 32 slots; the 17th makes 34 > 32 and rebuilds it with
    // 64. A rebuild reads members_, so it has to come after the append.
    if (index_.empty() ? members_.size() >= kIndexThreshold : members_.size() * 2 > index_.size())
        rebuildIndex();
    else if (!index_.empty())
        indexInsert(static_cast<uint32_t>(members_.size() - 1), hash);
    return members_.back().value;
}

bool JsonObject::erase(std::string_view key)
{
    auto at = position(key);
    if (at < 0) return false;
    members_.erase(members_.begin() + at);
    // The members behind the gap moved down one place, so the stored positions are stale. Below
    // the threshold this leaves the index empty and lookups go back to the plain search.
    rebuildIndex();
    return true;
}

// ---- Json ----------------------------------------------------------------------------------

Json Json::objectOf(std::initializer_list<std::pair<std::string_view, Json>> members)
{
    JsonObject out;
    out.reserve(members.size());
    for (const auto& [name, value] : members) out.set(std::string(name), value);
    return Json(std::move(out));
}

std::optional<bool> Json::boolean() const noexcept
{
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

std::optional<double> Json::number() const noexcept
{
    if (auto* n = numberValue()) return n->value();
    return std::nullopt;
}

std::optional<double> Json::looseDouble() const noexcept
{
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1.0 : 0.0;
    return number();
}

std::optional<int64_t> Json::looseInt64() const noexcept
{
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
    return exactInt64();
}

std::optional<bool> Json::looseBool() const noexcept
{
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    if (auto* n = numberValue()) {
        // Compared as doubles, so 1.0 counts as true and -0 as false.
        if (n->value() == 1) return true;
        if (n->value() == 0) return false;
    }
    return std::nullopt;
}

std::optional<int64_t> Json::exactInt64() const noexcept
{
    if (auto* n = numberValue()) return n->int64();
    return std::nullopt;
}

std::optional<uint64_t> Json::exactUInt64() const noexcept
{
    if (auto* n = numberValue()) return n->uint64();
    return std::nullopt;
}

const Json* Json::find(std::string_view key) const
{
    auto* members = object();
    return members ? members->find(key) : nullptr;
}

Json* Json::find(std::string_view key)
{
    auto* members = object();
    return members ? members->find(key) : nullptr;
}

const Json* Json::at(std::size_t index) const noexcept
{
    auto* elements = array();
    return elements && index < elements->size() ? &(*elements)[index] : nullptr;
}

std::size_t Json::size() const noexcept
{
    if (auto* elements = array()) return elements->size();
    if (auto* members = object()) return members->size();
    return 0;
}

Json& Json::set(std::string key, Json value)
{
    if (isNull()) value_ = JsonObject{};
    auto* members = object();
    if (!members) throw JsonError("JSON value is not an object");
    return members->set(std::move(key), std::move(value));
}

Json& Json::push(Json value)
{
    if (isNull()) value_ = JsonArray{};
    auto* elements = array();
    if (!elements) throw JsonError("JSON value is not an array");
    return elements->emplace_back(std::move(value));
}

bool Json::operator==(const Json& other) const { return value_ == other.value_; }

// Texts are overwritten before the variant becomes null, because releasing a string's memory does
// not erase it. Arrays and objects recurse, so nesting depth is also call depth.
void Json::wipe() noexcept
{
    if (auto* text = std::get_if<std::string>(&value_)) wipeText(*text);
    else if (auto* elements = std::get_if<JsonArray>(&value_))
        for (Json& element : *elements) element.wipe();
    else if (auto* members = std::get_if<JsonObject>(&value_))
        members->wipe();
    value_ = nullptr;
}

} // namespace kovra
