/*
 * Reads one on/off setting out of a profile value that may be an object or its JSON text; the
 * other functions all start from parse() or from its result.
 */
#include "Vantri/LiveFeeCounter.hpp"

#include "Encoding/JSONValues.hpp"

namespace kovra::LiveFeeCounter {

JsonObject parse(const Json* value)
{
    if (!value) return {};
    if (const JsonObject* object = value->object()) return *object;
    const std::string* text = value->string();
    if (!text) return {};
    try {
        Json parsed = Json::parse(*text);
        if (JsonObject* object = parsed.object()) return std::move(*object);
    } catch (const JsonError&) {
    }
    return {};
}

bool isOn(const JsonObject& settings)
{
    const Json* value = settings.find(key);
    // Both conditions are needed: the value must be a Boolean and it must be false.
    return !(JSONValues::isBool(value) && !*value->boolean());
}

JsonObject normalize(const Json* value)
{
    JsonObject settings = parse(value);
    // Overwrites a value of another type too, so a stored 0 becomes true.
    settings.set(std::string(key), Json(isOn(settings)));
    return settings;
}

bool isMissing(const Json* value) { return !parse(value).contains(key); }

} // namespace kovra::LiveFeeCounter
