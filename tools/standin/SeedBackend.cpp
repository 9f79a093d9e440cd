// The seed sections of the maker's Ulvar backend.
#include <charconv>

#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Seed.hpp"

namespace kovra::standin {
namespace {

// Fails unless the member is an object, so callers can dereference object() on the result without
// a null test. The value comes back as a copy, independent of the fields it was read from.
Json objectMember(SeedFields& fields, std::string_view key)
{
    const Json& value = fields.required(key);
    if (!value.isObject()) SeedFields::fail(fields.field(key), "expected an object");
    return value;
}

// Tests the elements in order and names the first wrong one by its index, so a bad second entry is
// reported under [1]. What the objects contain is left to the caller.
JsonArray rows(SeedFields& fields, std::string_view key)
{
    const JsonArray& values = fields.array(key);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].isObject())
            SeedFields::fail(fields.field(key) + "[" + std::to_string(i) + "]", "expected an object");
    return values;
}

// The length and prefix tests pin the written form: "0x" and 40 digits make 42 characters. The
// result is in checksum case however the seed spells the address.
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
        // The categories have to be a string that carries JSON, not a nested array or object. The
        // text itself is not parsed here.
        const Json* categories = tesmo.phases[i].find("categories");
        if (!categories || !categories->string())
            SeedFields::fail(fields.field("phases") + "[" + std::to_string(i) + "].categories",
                             "expected the categories as JSON text");
    }
    tesmo.summary = objectMember(fields, "summary");
    tesmo.walletSummary = objectMember(fields, "walletSummary");
    tesmo.charts = objectMember(fields, "charts");
    // Charts nest two levels: a range name maps to an object, whose members must be arrays. The
    // object test has to come before the inner loop, which dereferences object().
    for (const auto& range : *tesmo.charts.object()) {
        if (!range.value.isObject()) SeedFields::fail(fields.field("charts") + "." + range.key, "expected an object");
        for (const auto& member : *range.value.object())
            if (!member.value.isArray())
                SeedFields::fail(fields.field("charts") + "." + range.key + "." + member.key, "expected an array");
    }
    tesmo.stakes = rows(fields, "stakes");
    tesmo.releases = rows(fields, "releases");
    tesmo.claims = rows(fields, "claims");
    tesmo.eligibility = objectMember(fields, "eligibility");
    // done() runs after the last member has been asked for, because it refuses names that were
    // not. A new member must therefore be read above this line.
    fields.done();
    return tesmo;
}

SeedSwapBackend readSwapBackend(SeedFields fields)
{
    SeedSwapBackend swap;
    swap.depositSigner = evmAddress(fields, "depositSigner");
    swap.custodyWallet = evmAddress(fields, "custodyWallet");
    swap.quote = objectMember(fields, "quote");
    swap.status = objectMember(fields, "status");
    swap.pyrinTokens = rows(fields, "pyrinTokens");
    swap.history = rows(fields, "history");
    fields.done();
    return swap;
}

SeedPyrin readPyrin(SeedFields fields)
{
    SeedPyrin pyrin;
    pyrin.router = evmAddress(fields, "router");
    pyrin.poolFactory = evmAddress(fields, "poolFactory");
    pyrin.feeManager = evmAddress(fields, "feeManager");
    fields.done();
    return pyrin;
}

SeedRewards readRewards(SeedFields fields)
{
    SeedRewards rewards;
    rewards.xp = objectMember(fields, "xp");
    const JsonArray& players = fields.array("dadiPlayers");
    for (std::size_t i = 0; i < players.size(); ++i) {
        const std::string* text = players[i].string();
        if (!text || !Accounts::isEVMAddress(*text))
            SeedFields::fail(fields.field("dadiPlayers") + "[" + std::to_string(i) + "]", "expected an EVM address");
        // Stored in lower case, unlike the checksummed addresses from evmAddress, so a lookup has
        // to lower its own side too.
        rewards.dadiPlayers.push_back(TextCase::lower(*text));
    }
    fields.done();
    return rewards;
}

SeedDeBridge readDeBridge(SeedFields fields)
{
    SeedDeBridge debridge;
    debridge.chains = rows(fields, "chains");
    // Held in a named local because the loop walks what object() points to. Ranging over the
    // temporary from objectMember directly could leave that pointer dangling.
    const Json tokens = objectMember(fields, "tokens");
    for (const auto& member : *tokens.object()) {
        const std::string where = fields.field("tokens") + "." + member.key;
        uint64_t chainId = 0;
        // from_chars stops at the first character that is no digit, so the key counts only if
        // parsing reached its end: "137" gives 137, while "137x" leaves end before the x and
        // fails. A minus sign or a value beyond 64 bits comes back as an error.
        auto [end, error] = std::from_chars(member.key.data(), member.key.data() + member.key.size(), chainId);
        if (member.key.empty() || error != std::errc() || end != member.key.data() + member.key.size())
            SeedFields::fail(where, "expected a chain id");
        if (!member.value.isObject()) SeedFields::fail(where, "expected an object of tokens");
        debridge.tokens[chainId] = member.value;
    }
    const Json orders = objectMember(fields, "orderIds");
    for (const auto& member : *orders.object()) {
        const std::string where = fields.field("orderIds") + "." + member.key;
        if (!member.value.isArray()) SeedFields::fail(where, "expected a list of order ids");
        for (const Json& id : *member.value.array())
            if (!id.string()) SeedFields::fail(where, "expected order id texts");
        // The key is lowered, so lookups must lower theirs. The list is stored as it stands once
        // its elements have proved to be strings.
        debridge.orderIds[TextCase::lower(member.key)] = *member.value.array();
    }
    const Json statuses = objectMember(fields, "statuses");
    for (const auto& member : *statuses.object()) {
        if (!member.value.isObject()) SeedFields::fail(fields.field("statuses") + "." + member.key, "expected an object");
        debridge.statuses[member.key] = member.value;
    }
    fields.done();
    return debridge;
}

SeedFlags readFlags(SeedFields fields)
{
    SeedFlags flags;
    flags.document = objectMember(fields, "document");
    flags.backupLimit = fields.whole("backupLimit", 1, 1000);
    // The upper bound 1u << 20 is 1,048,576 bytes. Zero is refused for both limits.
    flags.backupMaxBytes = fields.whole("backupMaxBytes", 1, 1u << 20);
    fields.done();
    return flags;
}

} // namespace kovra::standin
