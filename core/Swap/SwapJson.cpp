/*
 * Reads fields out of loose JSON by checking the type first, so callers get a null pointer, a
 * default or no value instead of a failure; only the row reader throws. The pointers and
 * references handed out mostly lead into the caller's JSON and must not outlive it.
 */
#include "Swap/SwapJson.hpp"

#include "Swap/SwapError.hpp"

namespace kovra::SwapJson {

const std::string* textAt(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value ? value->string() : nullptr;
}

const std::string* text(const Json* value)
{
    const std::string* found = value ? value->string() : nullptr;
    return found && !found->empty() ? found : nullptr;
}

const Json& objectAt(const Json& parent, std::string_view key)
{
    // Shared and static, so the returned reference stays valid even when the parent has no such
    // object.
    static const Json empty = Json::emptyObject();
    const Json* value = parent.isObject() ? parent.find(key) : nullptr;
    return value && value->isObject() ? *value : empty;
}

double number(const Json* value)
{
    auto found = value && value->isNumber() ? value->number() : std::nullopt;
    return found.value_or(0);
}

std::optional<std::string> debridgeOutputAmount(const Json& tokenOut)
{
    if (const std::string* found = text(tokenOut.find("recommendedAmount"))) return *found;
    if (const std::string* found = text(tokenOut.find("amount"))) return *found;
    return std::nullopt;
}

std::vector<Json> rows(const JsonArray& values, const std::string& nullMessage)
{
    std::vector<Json> out;
    out.reserve(values.size());
    for (const Json& value : values) {
        // One null rejects the whole list, while other odd elements keep their position as empty
        // objects.
        if (value.isNull()) throw SwapError(nullMessage);
        out.push_back(value.isObject() ? value : Json::emptyObject());
    }
    return out;
}

} // namespace kovra::SwapJson
