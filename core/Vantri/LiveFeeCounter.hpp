#pragma once
// The portal profile's "live_fee_counter_enabled" setting, read from the profile's settings
// object ("settings_json", an object or the JSON text of one). Only a genuine JSON false turns the
// counter off: a missing key, numbers (0 too), texts ("false" too) and null leave it on.
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra::LiveFeeCounter {

inline constexpr std::string_view key = "live_fee_counter_enabled";

// The settings object of a profile value: an object as it is, a text parsed strictly as JSON
// (no fragments); anything else, and text that does not parse to an object, is the empty object.
JsonObject parse(const Json* value);
// Whether the setting is on under the rule above.
bool isOn(const JsonObject& settings);
// parse() with the key set to the Boolean isOn() gives; the other keys as they were.
JsonObject normalize(const Json* value);
// The key is absent from the parsed object (an empty object included): the portal holds no choice yet.
bool isMissing(const Json* value);

} // namespace kovra::LiveFeeCounter
