/*
 * Turns loosely typed request input and stored records into plain values, so that a missing member
 * and one of the wrong type look the same to the caller.
 */
#include "PortalFields.hpp"

#include <charconv>
#include <cmath>

namespace kovra::standin::PortalFields {
namespace {

std::optional<int64_t> digits(std::string_view text)
{
    int64_t value = 0;
    // Fifteen digits at most keeps the value at or below 999999999999999, so it cannot overflow
    // int64_t.
    if (text.empty() || text.size() > 15) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" is refused because the end
    // was not reached. It accepts a minus sign, hence the check of the front; leading zeros pass,
    // and "007" gives 7.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    return value;
}

} // namespace

std::string text(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = body && body->isObject() ? body->find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

std::optional<double> number(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = body && body->isObject() ? body->find(key) : nullptr;
    auto out = value && value->isNumber() ? value->number() : std::nullopt;
    if (!out || !std::isfinite(*out)) return std::nullopt;
    return out;
}

std::optional<int64_t> whole(const Exchange& exchange, std::string_view name, int64_t fallback, int64_t minimum,
                             int64_t maximum)
{
    // The fallback is returned without a range check. A name that is present but empty is an
    // error, not the fallback: with a range of 1 to 100, "", "0" and "101" all give none.
    if (!exchange.request.has_param(std::string(name).c_str())) return fallback;
    auto value = digits(exchange.query(name));
    if (!value || *value < minimum || *value > maximum) return std::nullopt;
    return value;
}

std::optional<int64_t> pathId(const Exchange& exchange, std::string_view name)
{
    auto found = exchange.params.find(name);
    if (found == exchange.params.end()) return std::nullopt;
    return digits(found->second);
}

double figure(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->number() ? *value->number() : 0;
}

std::string textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->string() ? *value->string() : std::string();
}

} // namespace kovra::standin::PortalFields
