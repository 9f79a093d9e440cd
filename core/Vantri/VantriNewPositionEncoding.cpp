/*
 * Turns loosely typed values into the strings an EVM transaction needs: raw token units, hex
 * quantities, gas limits and ABI call data; it also finds a transaction hash inside a nested
 * answer. The amount, quantity and gas functions read unparsable digits as zero, whereas
 * encodeCall throws Failure when an argument does not fit its type. encodeCall serves only the
 * signatures in selectors() and reads the argument types from that same text.
 */
#include "Vantri/VantriNewPositionEncoding.hpp"

#include <algorithm>
#include <cmath>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"

namespace kovra::VantriNewPosition {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string trimmedText(const Json* value)
{
    return std::string(Graphemes::trimWhitespace(JS::string(value)));
}

// Takes at most 64 digits, since a longer text would wrap the unsigned subtraction; encodeCall
// checks the length before it calls this.
std::string word(std::string digits)
{
    return std::string(64 - digits.size(), '0') + digits;
}

} // namespace

std::string toRawAmount(const Json* amount, const Json* decimals)
{
    std::string text = JS::isNullish(amount) ? "0" : trimmedText(amount);
    const bool negative = text.starts_with('-');
    // The sign comes off before the split and goes back on at the end, because the sum is built
    // from magnitudes: -0.5 with 6 decimals gives -500000.
    if (negative) text.erase(0, 1);
    const std::size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const double d = JS::finite(decimals);
    // Beyond the longest power of ten BigUInt makes no token has decimals: such a count is no amount.
    if (d > static_cast<double>(BigUInt::maxDecimalDigits)) return "0";
    // A count below 1 means no places and 6.9 counts as 6; casting a negative double to an
    // unsigned size would be undefined.
    const std::size_t places = d >= 1 ? static_cast<std::size_t>(d) : 0;
    // Pads or cuts, never rounds: with 6 places 1.5 gives 1 × 1000000 + 500000 = 1500000, while
    // 0.1234567 keeps only 123456.
    fraction.resize(places, '0');
    if (whole.empty()) whole = "0";
    const BigUInt units = BigUInt::jsInteger(whole).value_or(BigUInt()) * BigUInt::pow10(static_cast<int>(places)) +
                          BigUInt::jsInteger(fraction).value_or(BigUInt());
    return (negative && !units.isZero() ? "-" : "") + units.description();
}

std::string toHexQuantity(const Json* value)
{
    if (JS::isNullish(value) || (value->isString() && value->string()->empty())) return "0x0";
    const std::string text = trimmedText(value);
    // Prefixed text goes back trimmed but otherwise unchanged; a decimal 255 becomes 0xff below.
    if (text.starts_with("0x") || text.starts_with("0X")) return text;
    return "0x" + BigUInt::jsInteger(text).value_or(BigUInt()).hex();
}

bool isTxHash(const Json* value)
{
    if (!value || !value->isString()) return false;
    std::string_view text = Graphemes::trimWhitespace(*value->string());
    // 66 is the prefix plus 64 digits; testing the size first keeps begin() + 2 inside the text.
    return text.size() == 66 && text.starts_with("0x") && std::all_of(text.begin() + 2, text.end(), isHexDigit);
}

std::optional<std::string> unwrapTxHash(const Json* value)
{
    if (!JS::truthy(value)) return std::nullopt;
    if (isTxHash(value)) return std::string(Graphemes::trimWhitespace(*value->string()));
    if (const JsonArray* list = value->array()) {
        for (const auto& element : *list)
            if (auto hash = unwrapTxHash(&element)) return hash;
    } else if (const JsonObject* object = value->object()) {
        std::vector<const JsonMember*> members;
        for (const auto& member : *object) members.push_back(&member);
        // Sorting by key makes the choice independent of member order: with hashes under both
        // "result" and "hash", the one under "hash" wins.
        std::sort(members.begin(), members.end(), [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
        for (const JsonMember* member : members)
            if (auto hash = unwrapTxHash(&member->value)) return hash;
    }
    return std::nullopt;
}

std::string addGasBuffer(const Json* gas)
{
    const std::string text = JS::string(gas);
    auto read = text.starts_with("0x") ? BigUInt::fromHex(std::string_view(text).substr(2)) : BigUInt::jsInteger(text);
    const BigUInt g = read.value_or(BigUInt());
    // Adds a fifth, rounded down, and 50000: 100000 gives 170000, or 0x29810. Unreadable gas
    // counts as 0 and gives 50000.
    return "0x" + (g + g / BigUInt(5) + BigUInt(50000)).hex();
}

std::optional<std::string> chainTxGas(const Json* chainId)
{
    const int64_t ulvar = ulvarChainId();
    // An unset Ulvar id is ruled out first, since a null or empty chain id also converts to 0 and
    // would match it. The limit given below is 5000000 gas.
    if (ulvar == 0 || JS::number(chainId) != static_cast<double>(ulvar)) return std::nullopt;
    return "0x4c4b40";
}

const std::map<std::string, std::string, std::less<>>& selectors()
{
    static const std::map<std::string, std::string, std::less<>> table = {
        {"allowance(address,address)", "0xdd62ed3e"},
        {"approve(address,uint256)", "0x095ea7b3"},
        {"balanceOf(address)", "0x70a08231"},
        {"transfer(address,uint256)", "0xa9059cbb"},
    };
    return table;
}

std::string encodeCall(std::string_view signature, const std::vector<CallValue>& values)
{
    auto selector = selectors().find(signature);
    if (selector == selectors().end()) throw Failure("Unknown function: " + std::string(signature));
    const std::string call(signature);
    auto refuse = [&](std::size_t index, std::string_view what) {
        return Failure("Cannot encode " + call + ": argument " + std::to_string(index + 1) + " " + std::string(what) + ".");
    };
    const std::size_t open = signature.find('('), close = signature.find(')', open);
    std::vector<std::string> types;
    std::string_view list = signature.substr(open + 1, close - open - 1);
    for (std::size_t start = 0; start <= list.size();) {
        // After the last comma find gives npos; min turns that into the list's end, so start then
        // passes the size and the loop stops.
        std::size_t comma = std::min(list.find(',', start), list.size());
        std::string_view type = Graphemes::trimWhitespace(list.substr(start, comma - start));
        if (!type.empty()) types.emplace_back(type);
        start = comma + 1;
    }
    std::string data = selector->second;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i >= values.size()) throw refuse(i, "is missing");
        const CallValue& value = values[i];
        if (types[i] == "uint256") {
            std::optional<BigUInt> amount;
            if (const BigUInt* big = std::get_if<BigUInt>(&value)) amount = *big;
            else amount = BigUInt::jsInteger(JS::string(&std::get<Json>(value)));
            if (!amount) throw refuse(i, "is not an integer amount");
            std::string digits = amount->hex();
            if (digits.size() > 64) throw refuse(i, "does not fit 256 bits");
            data += word(std::move(digits));
            continue;
        }
        // Every type other than uint256 is handled as an address, so a signature with another type
        // needs its own branch before this. A BigUInt given here leaves the text empty and fails
        // the length test.
        const Json* loose = std::get_if<Json>(&value);
        std::string text = loose ? JS::string(loose) : std::string();
        if (text.starts_with("0x") || text.starts_with("0X")) text.erase(0, 2);
        if (text.size() != 40 || !std::all_of(text.begin(), text.end(), isHexDigit))
            throw refuse(i, "is not an address of 40 hex digits");
        data += word(TextCase::lower(text));
    }
    return data;
}

} // namespace kovra::VantriNewPosition
