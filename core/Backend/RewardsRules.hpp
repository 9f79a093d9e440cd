#pragma once
// What the two rewards pages read from the maker's answers: the XP page's reward (its rows, the
// token amount, whether the answer carries a reward at all) and the DAdi page's eligibility and
// verification answers. Loose values are read the way the services' first client read them:
// Booleans count as the numbers 1 and 0 where a number is expected, never where a Boolean is.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::AirdropEligibility {

// A number other than 0 and not NaN (true counts as 1), or a non-empty text ("0" and "false"
// included); false for no value, null, objects and arrays.
bool truthy(const Json* value);

// The token amount of "rewardAmount": a number or a decimal text (never the user's locale), to 4
// places rounded half away from zero, trailing zeros and a bare point dropped. "0" for no value,
// another kind, or a text that is no number.
std::string amount(const Json* value);

// The answer's "data" object when it carries a reward: its "xp" a number other than 0, or its
// "rewardAmount" truthy. None for anything else.
std::optional<Json> acceptedReward(const Json& answer);

// "verifyStatus" is a number (a Boolean counts) whose integer part is not 0; the text "1" is not.
bool isVerified(const Json& reward);

// "uuid" when it is a text, else "".
std::string userUuid(const Json& reward);

struct Row {
    std::string label;
    std::string value;
    bool operator==(const Row&) const = default;
};
// "Airdrop Level" (only for a non-empty text), "UlvarP Points" in the user's locale with up to 3
// fraction digits, "Eligible Ulvar Tokens".
std::vector<Row> rows(const Json& reward);

// Whether the claim's answer says it failed: "success" false, or a "status" of "error" or
// "fail"/"failed". Anything else that came back with a successful status is taken as accepted.
bool claimRefused(const Json& answer);

} // namespace kovra::AirdropEligibility

namespace kovra::DAdiRewards {

// No value and null: false; a number (Booleans too): not 0; a text: not empty; an object or an
// array, even an empty one: true.
bool present(const Json* value);

struct Eligibility {
    bool eligible = false; // "data" is the JSON value true (not 1, not "true")
    bool verified = false; // "verified" likewise
};
Eligibility eligibility(const Json& answer);

// None when the verification answer reports success ("success" truthy, or "data" present);
// otherwise the sentence to show: the answer's "message" when it is a text, else
// "Verification failed.". An answer that is not an object (an empty body too) reports nothing.
std::optional<std::string> verificationRefusal(const Json& answer);

// The first 6 characters, "..." and the last 4; "Unavailable" for no key.
std::string shortAddress(std::string_view publicKey);

} // namespace kovra::DAdiRewards
