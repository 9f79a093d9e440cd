/*
 * Turns loosely typed reward answers into decisions and display text, with no request and no kept
 * state. On the airdrop side acceptedReward picks the reward object out of the answer, and
 * isVerified, userUuid and rows read that object; claimRefused reads the answer to a claim. On the
 * DAdi side eligibility accepts strict Booleans only, while verificationRefusal combines truthy
 * with present.
 */
#include "Backend/RewardsRules.hpp"

#include <cmath>

#include "Encoding/Decimal.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::AirdropEligibility {

bool truthy(const Json* value)
{
    if (!value) return false;
    if (const std::string* text = value->string()) return !text->empty();
    const std::optional<double> number = value->looseDouble();
    return number && *number != 0 && !std::isnan(*number);
}

std::string amount(const Json* value)
{
    std::string text;
    // Booleans are shut out because looseDouble would read true as 1 and show one token; they end
    // as "0".
    if (const std::optional<double> number = value ? value->looseDouble() : std::nullopt; number && !value->isBool())
        text = Units::jsString(*number);
    else if (const std::string* given = value ? value->string() : nullptr)
        text = *given;
    const Decimal parsed = Decimal::parse(text).value_or(Decimal());
    // 1.23456 becomes "1.2346"; 2.5 goes through "2.5000" to "2.5", and 3 through "3.0000" and
    // "3." to "3". The test for a point protects the zeros of a whole number such as 100.
    std::string out = parsed.fixed(4, Decimal::Rounding::halfAwayFromZero);
    // Trailing zeros go, and the point with them when nothing is left behind it.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // A tiny negative such as -0.00001 rounds to zero and must not show a sign.
    return out == "-0" ? "0" : out;
}

std::optional<Json> acceptedReward(const Json& answer)
{
    const Json* data = answer.find("data");
    if (!data || !data->isObject()) return std::nullopt;
    const Json* xp = data->find("xp");
    const std::optional<double> points = xp ? xp->looseDouble() : std::nullopt;
    // The text "0" passes as a rewardAmount while the number 0 does not, since truthy only asks
    // whether a text is empty.
    if ((points && *points != 0) || truthy(data->find("rewardAmount"))) return *data;
    return std::nullopt;
}

bool isVerified(const Json& reward)
{
    const Json* status = reward.find("verifyStatus");
    const std::optional<double> number = status ? status->looseDouble() : std::nullopt;
    return number && std::trunc(*number) != 0;
}

std::string userUuid(const Json& reward)
{
    const Json* uuid = reward.find("uuid");
    return uuid && uuid->string() ? *uuid->string() : std::string();
}

std::vector<Row> rows(const Json& reward)
{
    std::vector<Row> out;
    if (const Json* level = reward.find("airdropLevel"); level && level->string() && !level->string()->empty())
        out.push_back({"Airdrop Level", *level->string()});
    const Json* xp = reward.find("xp");
    const double points = xp ? xp->looseDouble().value_or(0) : 0;
    out.push_back({"UlvarP Points", WalletTokens::grouped(points, 0, 3) + " UlvarP"});
    out.push_back({"Eligible Ulvar Tokens", amount(reward.find("rewardAmount")) + " Ulvar"});
    return out;
}

bool claimRefused(const Json& answer)
{
    // Only a false "success" settles the matter: with {"success": true, "status": "error"} the
    // status is still read and the claim counts as refused.
    if (const Json* success = answer.find("success"); success && success->isBool() && !*success->boolean()) return true;
    const Json* status = answer.find("status");
    if (status && status->isBool()) return !*status->boolean();
    if (!status || !status->string()) return false;
    const std::string word = TextCase::lower(*status->string());
    return word == "error" || word == "fail" || word == "failed" || word == "failure";
}

} // namespace kovra::AirdropEligibility

namespace kovra::DAdiRewards {

bool present(const Json* value)
{
    if (!value || value->isNull()) return false;
    if (const std::string* text = value->string()) return !text->empty();
    if (const std::optional<double> number = value->looseDouble()) return *number != 0 && !std::isnan(*number);
    return true;
}

Eligibility eligibility(const Json& answer)
{
    auto strictlyTrue = [&](std::string_view key) {
        const Json* value = answer.find(key);
        return value && value->isBool() && *value->boolean();
    };
    // Positional: the order must match eligible, verified in Eligibility. Both are bool, so a swap
    // would still compile.
    return {strictlyTrue("data"), strictlyTrue("verified")};
}

std::optional<std::string> verificationRefusal(const Json& answer)
{
    // Either sign is enough: {"data": {}} counts as success without a "success" field, because
    // present accepts an empty object.
    if (AirdropEligibility::truthy(answer.find("success")) || present(answer.find("data"))) return std::nullopt;
    if (const Json* message = answer.find("message"); message && message->string()) return *message->string();
    return std::string("Verification failed.");
}

std::string shortAddress(std::string_view publicKey)
{
    if (publicKey.empty()) return "Unavailable";
    // Capped at the key's length so that the start offset cannot wrap below zero: "abc" gives
    // "abc...abc", "ABCDEFGHIJKL" gives "ABCDEF...IJKL".
    const std::size_t tail = std::min<std::size_t>(4, publicKey.size());
    return std::string(publicKey.substr(0, 6)) + "..." + std::string(publicKey.substr(publicKey.size() - tail));
}

} // namespace kovra::DAdiRewards
