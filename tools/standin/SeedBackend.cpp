// The seed sections of the maker's Ulvar backend.
#include "Keys/Accounts.hpp"
#include "Seed.hpp"

namespace kovra::standin {
namespace {

Json objectMember(SeedFields& fields, std::string_view key)
{
    const Json& value = fields.required(key);
    if (!value.isObject()) SeedFields::fail(fields.field(key), "expected an object");
    return value;
}

JsonArray rows(SeedFields& fields, std::string_view key)
{
    const JsonArray& values = fields.array(key);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].isObject())
            SeedFields::fail(fields.field(key) + "[" + std::to_string(i) + "]", "expected an object");
    return values;
}

std::string evmAddress(SeedFields& fields, std::string_view key)
{
    const std::string text = fields.text(key);
    if (!Accounts::isEVMAddress(text) || text.size() != 42 || !text.starts_with("0x"))
        SeedFields::fail(fields.field(key), "expected an EVM address (0x and 40 hex digits)");
    return Accounts::checksum(text);
}

} // namespace

SeedTesmo readTesmo(SeedFields fields)
{
    SeedTesmo tesmo;
    tesmo.stakeDeposit = evmAddress(fields, "stakeDeposit");
    tesmo.phases = rows(fields, "phases");
    for (std::size_t i = 0; i < tesmo.phases.size(); ++i) {
        const Json* categories = tesmo.phases[i].find("categories");
        if (!categories || !categories->string())
            SeedFields::fail(fields.field("phases") + "[" + std::to_string(i) + "].categories",
                             "expected the categories as JSON text");
    }
    tesmo.summary = objectMember(fields, "summary");
    tesmo.walletSummary = objectMember(fields, "walletSummary");
    tesmo.chart = objectMember(fields, "chart");
    for (const auto& member : *tesmo.chart.object())
        if (!member.value.isArray()) SeedFields::fail(fields.field("chart") + "." + member.key, "expected an array");
    tesmo.stakes = rows(fields, "stakes");
    tesmo.releases = rows(fields, "releases");
    tesmo.claims = rows(fields, "claims");
    tesmo.eligibility = objectMember(fields, "eligibility");
    fields.done();
    return tesmo;
}

SeedSwapBackend readSwapBackend(SeedFields fields)
{
    SeedSwapBackend swap;
    swap.depositSigner = evmAddress(fields, "depositSigner");
    swap.quote = objectMember(fields, "quote");
    swap.status = objectMember(fields, "status");
    swap.pyrinTokens = rows(fields, "pyrinTokens");
    swap.history = rows(fields, "history");
    fields.done();
    return swap;
}

} // namespace kovra::standin
