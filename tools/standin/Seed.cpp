/*
 * Turns a JSON seed document into a checked Seed, or throws a SeedError that names the path of the
 * offending field. Each reader works through a SeedFields, which remembers the members it was
 * asked for; calling done at the end rejects whatever was not read, so a misspelt member cannot
 * pass unnoticed. Order matters in places: the chains come first because portal entries refer to
 * their tokens, and a portfolio's positions come before the entries that refer to them. Addresses
 * and symbols are normalised before duplicates are looked for.
 */
#include "Seed.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Encoding/Base58.hpp"
#include "Encoding/TextCase.hpp"
#include "JsonFile.hpp"
#include "Keys/Accounts.hpp"
#include "Loopback.hpp"
#include "Session/AuthSession.hpp"

namespace kovra::standin {
namespace {

constexpr uint64_t maxDecimals = 36;

// The names carry their article so that they fit after "expected an object, not".
const char* typeName(const Json& value)
{
    switch (value.type()) {
    case Json::Type::null: return "null";
    case Json::Type::boolean: return "a boolean";
    case Json::Type::number: return "a number";
    case Json::Type::string: return "a string";
    case Json::Type::array: return "an array";
    case Json::Type::object: return "an object";
    }
    return "a value";
}

// Extends a path by a list position: "seed.chains" and 0 give "seed.chains[0]".
std::string indexed(const std::string& path, std::size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

// Demands the prefix and full length on top of the general address test, then returns the
// checksummed spelling, so that one address written in two letter cases compares equal afterwards.
std::string address(const Json& value, const std::string& path)
{
    const std::string* text = value.string();
    if (!text || !Accounts::isEVMAddress(*text) || text->size() != 42 || text->substr(0, 2) != "0x")
        SeedFields::fail(path, "expected an EVM address (0x and 40 hex digits)");
    return Accounts::checksum(*text);
}

// {"address": "1.5", …}: amounts in whole units with at most `decimals` fraction digits, each
// address read by `readAddress` and listed once.
template <typename ReadAddress>
std::vector<SeedHolding> holdings(SeedFields& parent, std::string_view key, int decimals, ReadAddress readAddress)
{
    // A missing member means no holdings and gives an empty list; a member that is present but not
    // an object is an error.
    std::vector<SeedHolding> out;
    const Json* value = parent.optional(key);
    if (!value) return out;
    const std::string path = parent.field(key);
    if (!value->isObject()) SeedFields::fail(path, std::string("expected an object, not ") + typeName(*value));
    std::set<std::string> seen;
    for (const auto& member : *value->object()) {
        const std::string where = path + "." + member.key;
        SeedHolding holding;
        // The member's key is wrapped as a JSON value so that the same address readers serve both
        // keys and ordinary values.
        holding.address = readAddress(Json(member.key), where);
        // Compares the address as the reader returned it, not the key as written, so two spellings
        // of an EVM address count as one.
        if (!seen.insert(holding.address).second) SeedFields::fail(where, "the address is listed twice");
        const std::string* amount = member.value.string();
        // Amounts must be texts: a JSON number could lose digits as a double. With 6 decimals
        // "1.5" becomes 1500000 base units, and a seventh fraction digit is refused.
        auto units = amount ? UIntBytes::decimalAmount(*amount, decimals) : std::nullopt;
        if (!units)
            SeedFields::fail(where, "expected a decimal amount text with at most " + std::to_string(decimals) +
                                        " fraction digits");
        holding.amount = *amount;
        holding.units = *units;
        out.push_back(std::move(holding));
    }
    return out;
}

// Compares character ranges directly, so only ASCII letters, digits and the underscore pass,
// whatever the locale. An empty name is refused explicitly, since all_of is true for an empty
// range.
bool isSettingName(std::string_view name)
{
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

SeedToken readToken(SeedFields fields)
{
    SeedToken token;
    token.name = fields.text("name");
    token.symbol = fields.text("symbol");
    token.decimals = static_cast<int>(fields.whole("decimals", 0, maxDecimals));
    // Needs `decimals` to have been read already, because it decides how many fraction digits a
    // holder's amount may have.
    token.holders = holdings(fields, "holders", token.decimals, address);
    if (auto setting = fields.optionalText("setting")) {
        if (!isSettingName(*setting)) SeedFields::fail(fields.field("setting"), "expected a bundle setting name");
        token.setting = *setting;
    }
    // The first call tells whether the member is there, and already fails on an empty or non-text
    // value; the second reads it again to check its form as an address.
    if (fields.optionalText("address")) token.address = address(fields.required("address"), fields.field("address"));
    fields.done();
    return token;
}

SeedChain readChain(SeedFields fields)
{
    SeedChain chain;
    // The upper bound is 2^53 - 1, up to which a double represents each whole number exactly.
    chain.chainId = fields.whole("chainId", 1, (uint64_t(1) << 53) - 1);
    if (const Json* unlisted = fields.optional("unlisted")) {
        if (!unlisted->isBool()) SeedFields::fail(fields.field("unlisted"), "expected true or false");
        chain.unlisted = *unlisted->boolean();
    }
    SeedFields native = fields.object("native");
    chain.native.name = native.text("name");
    chain.native.symbol = native.text("symbol");
    // The native coin has no `decimals` member in the seed; its amounts are read with 18 fraction
    // digits at most.
    chain.native.balances = holdings(native, "balances", 18, address);
    // The nested object has its own record of members read, so the done call of the chain below
    // would not notice an unknown member in here.
    native.done();
    // The list is required: a chain without tokens has to say so with an empty array.
    const JsonArray& tokens = fields.array("tokens");
    std::set<std::string> symbols;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string path = indexed(fields.field("tokens"), i);
        chain.tokens.push_back(readToken(SeedFields(tokens[i], path)));
        // Upper-casing makes "usdc" and "USDC" clash here. Lookups through seededToken compare the
        // exact spelling, so entries that refer to a token must write it as the chain does.
        if (!symbols.insert(TextCase::upper(chain.tokens.back().symbol)).second)
            SeedFields::fail(path + ".symbol", "the symbol is seeded twice on this chain");
    }
    fields.done();
    return chain;
}

// Encoding the decoded bytes again and comparing rejects a text that decodes to 32 bytes but is
// not their normal spelling. Base58 distinguishes letter case, so the text is returned as it
// stands.
std::string solanaAddress(const Json& value, const std::string& path)
{
    const std::string* text = value.string();
    auto bytes = text ? Base58::decode(*text) : std::nullopt;
    if (!bytes || bytes->size() != 32 || Base58::encode(*bytes) != *text)
        SeedFields::fail(path, "expected a Solana address (Base58 of 32 bytes)");
    return *text;
}

// Holdings on the Solana chain, whose amounts are 64-bit.
std::vector<SeedHolding> solanaHoldings(SeedFields& parent, std::string_view key, int decimals)
{
    // The shared reader sets no limit of 64 bits, so the size is checked afterwards: an amount of
    // 2^64 base units needs a ninth byte.
    std::vector<SeedHolding> out = holdings(parent, key, decimals, solanaAddress);
    for (const SeedHolding& holding : out)
        if (holding.units.bytes().size() > 8)
            SeedFields::fail(parent.field(key) + "." + holding.address, "more than 2^64 - 1 base units");
    return out;
}

SeedSolana readSolana(SeedFields fields)
{
    SeedSolana solana;
    // SOL is divided into 10^9 lamports, hence 9 fraction digits.
    solana.balances = solanaHoldings(fields, "balances", 9);
    const JsonArray& tokens = fields.array("tokens");
    std::set<std::string> mints;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        SeedFields token(tokens[i], indexed(fields.field("tokens"), i));
        SeedSolanaToken entry;
        entry.mint = solanaAddress(token.required("mint"), token.field("mint"));
        if (!mints.insert(entry.mint).second) SeedFields::fail(token.field("mint"), "the mint is seeded twice");
        // With 19 decimals one whole token is 10^19 base units, which still fits below 2^64, about
        // 1.8 * 10^19; with 20 it would not.
        entry.decimals = static_cast<int>(token.whole("decimals", 0, 19));
        entry.holders = solanaHoldings(token, "holders", entry.decimals);
        // Closes the token's own fields; the outer done call covers only the members of the Solana
        // object itself.
        token.done();
        solana.tokens.push_back(std::move(entry));
    }
    fields.done();
    return solana;
}

// The members of a portal record: each read with its kind, in the seed's order.
enum class Kind { whole, number, text, address };
// One row of the tables handed to portalRecord: the member's name and how to read it.
struct Field {
    const char* key;
    Kind kind;
};

// Reads exactly the members of the table, all of them required, into a new object. The reads are
// recorded in the caller's `fields`, so its later done call rejects members the table does not
// name.
Json portalRecord(SeedFields& fields, std::initializer_list<Field> table)
{
    Json out = Json::emptyObject();
    for (const Field& field : table) {
        switch (field.kind) {
        case Kind::whole: out.set(field.key, fields.whole(field.key, 0, (uint64_t(1) << 53) - 1)); break;
        case Kind::number: out.set(field.key, fields.number(field.key)); break;
        case Kind::text: out.set(field.key, fields.text(field.key)); break;
        // Checked as an address first and then lowered, so pool addresses can be compared as plain
        // texts.
        case Kind::address: out.set(field.key, TextCase::lower(address(fields.required(field.key), fields.field(field.key)))); break;
        }
    }
    return out;
}

// A row the portal answers as it is: an object of numbers, texts and Booleans; `nested` names the
// one member that may hold a list of such rows.
Json looseRow(const Json& value, const std::string& path, std::string_view nested = {})
{
    // Only checks the row and returns a copy of it unchanged, whatever its members are called.
    if (!value.isObject()) SeedFields::fail(path, std::string("expected an object, not ") + typeName(value));
    for (const auto& member : *value.object()) {
        const std::string where = path + "." + member.key;
        if (!nested.empty() && member.key == nested) {
            if (!member.value.array()) SeedFields::fail(where, std::string("expected an array, not ") + typeName(member.value));
            // The recursive call passes no `nested`, so lists may go one level deep: a pool inside
            // a record cannot hold a list of its own.
            for (std::size_t i = 0; i < member.value.array()->size(); ++i) looseRow((*member.value.array())[i], indexed(where, i));
            continue;
        }
        // A null member fails here too, as it is neither text, Boolean nor number; a number too
        // large to be finite is refused as well.
        const auto number = member.value.number();
        if (!member.value.string() && !member.value.isBool() && !(number && std::isfinite(*number)))
            SeedFields::fail(where, "expected a number, a text or a Boolean");
    }
    return value;
}

// Treats a missing list as empty, which makes each section read through it optional in the seed.
JsonArray looseRows(SeedFields& fields, std::string_view key, std::string_view nested = {})
{
    JsonArray out;
    if (!fields.optional(key)) return out;
    const JsonArray& rows = fields.array(key);
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(looseRow(rows[i], indexed(fields.field(key), i), nested));
    return out;
}

// The portfolio page's extras of one wallet (see SeedPortfolio).
void readPortfolioPage(SeedFields& fields, SeedPortfolio& portfolio)
{
    // The rows pass in two steps: looseRows checks their general shape, then the loop checks the
    // members other code relies on. There is no done call on these records, because extra members
    // are allowed.
    portfolio.ledgerPositions = looseRows(fields, "ledger_positions", "pools");
    for (std::size_t i = 0; i < portfolio.ledgerPositions.size(); ++i) {
        SeedFields record(portfolio.ledgerPositions[i], indexed(fields.field("ledger_positions"), i));
        // Ledger ids are texts with this prefix, while the ids of ordinary positions are whole
        // numbers, so the two cannot be mixed up.
        if (!record.text("id").starts_with("ledger:")) SeedFields::fail(record.field("id"), "expected \"ledger:\" and a name");
        const std::string status = record.text("status");
        if (status != "active" && status != "exited") SeedFields::fail(record.field("status"), "expected \"active\" or \"exited\"");
        // Called for its check alone: looseRow accepts a record without pools, but this fails when
        // the list is missing.
        record.array("pools");
    }
    portfolio.pendingPositions = looseRows(fields, "pending_positions");
    portfolio.withdrawRequests = looseRows(fields, "withdraw_requests");
    portfolio.withdrawalIntents = looseRows(fields, "withdrawal_intents", "legs");
    for (std::size_t i = 0; i < portfolio.withdrawalIntents.size(); ++i) {
        SeedFields record(portfolio.withdrawalIntents[i], indexed(fields.field("withdrawal_intents"), i));
        record.text("id");
        record.text("created_at");
        // The comparison is negated so that zero and negative amounts both fail; number has
        // already refused values that are not finite.
        if (!(record.number("target_amount_usdt") > 0)) SeedFields::fail(record.field("target_amount_usdt"), "expected a number above 0");
        // Only a withdrawal that has ended: one under way would advance on the stand-in's clock.
        static const std::set<std::string> ended = {"settled", "partial_settled", "failed", "failed_terminal",
                                                    "cancelled", "expired", "needs_review"};
        if (!ended.contains(record.text("status"))) SeedFields::fail(record.field("status"), "expected a final status");
        record.array("legs");
    }
    portfolio.onchainRequests = looseRows(fields, "onchain_requests");
    for (std::size_t i = 0; i < portfolio.onchainRequests.size(); ++i) {
        SeedFields record(portfolio.onchainRequests[i], indexed(fields.field("onchain_requests"), i));
        record.text("id");
        const uint64_t id = record.whole("position_id", 0, (uint64_t(1) << 53) - 1);
        // Relies on the positions having been read before this function is called; with an empty
        // list every request would be refused as unknown.
        const bool known = std::any_of(portfolio.positions.begin(), portfolio.positions.end(),
                                       [&](const Json& position) { return position.find("id")->exactUInt64() == id; });
        if (!known) SeedFields::fail(record.field("position_id"), "not a position of this portfolio");
        if (!(record.number("shares_locked") > 0)) SeedFields::fail(record.field("shares_locked"), "expected a number above 0");
        // From one second up to 30 days, that is 2592000 seconds.
        record.whole("cooldown_seconds", 1, 30 * 24 * 3600);
    }
    if (fields.optional("detail_pools")) {
        const JsonArray& entries = fields.array("detail_pools");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SeedFields entry(entries[i], indexed(fields.field("detail_pools"), i));
            const uint64_t id = entry.whole("position_id", 0, (uint64_t(1) << 53) - 1);
            const bool known = std::any_of(portfolio.positions.begin(), portfolio.positions.end(),
                                           [&](const Json& position) { return position.find("id")->exactUInt64() == id; });
            if (!known) SeedFields::fail(entry.field("position_id"), "not a position of this portfolio");
            // The subscript creates the entry when it is new, so a position named with no pools
            // still gets an empty list, and a position named twice collects the rows of both
            // entries.
            JsonArray& rows = portfolio.detailPools[id];
            for (const Json& row : looseRows(entry, "pools")) rows.push_back(row);
            entry.done();
        }
    }
    // Without this member the portfolio keeps its default; the object is built only for a seed
    // that has one, and then `buffer_usd` is required.
    if (fields.optional("reposition")) {
        SeedFields reposition = fields.object("reposition");
        Json out = Json::emptyObject();
        out.set("buffer_usd", reposition.number("buffer_usd"));
        out.set("requests", Json(looseRows(reposition, "requests")));
        reposition.done();
        portfolio.reposition = std::move(out);
    }
    if (const Json* holding = fields.optional("brisel_holdings"))
        portfolio.briselHoldings = looseRow(*holding, fields.field("brisel_holdings"));
    if (fields.optional("reposition_availability")) {
        SeedFields availability = fields.object("reposition_availability");
        Json out = Json::emptyObject();
        out.set("max_usd", availability.number("max_usd"));
        out.set("brisel_deposited_usd", availability.number("brisel_deposited_usd"));
        // Both flags are required once the object is present, and they must be real Booleans: 0, 1
        // or "true" are refused.
        for (const char* flag : {"enabled", "in_progress"}) {
            const Json& value = availability.required(flag);
            if (!value.isBool()) SeedFields::fail(availability.field(flag), std::string("expected a Boolean, not ") + typeName(value));
            out.set(flag, value);
        }
        availability.done();
        portfolio.repositionAvailability = std::move(out);
    }
}

// Reads one wallet's portfolio. The set of ids comes from the caller and is shared by all
// portfolios, so a position id is unique across wallets and not just within one.
SeedPortfolio readPortfolio(SeedFields fields, std::set<uint64_t>& positionIds)
{
    SeedPortfolio portfolio;
    const Json& summary = fields.required("summary");
    if (!summary.isObject()) SeedFields::fail(fields.field("summary"), std::string("expected an object, not ") + typeName(summary));
    // The summary's member names are left open, but its values are held tighter than in looseRow:
    // a Boolean is refused.
    for (const auto& member : *summary.object()) {
        const auto number = member.value.number();
        if (!member.value.string() && !(number && std::isfinite(*number)))
            SeedFields::fail(fields.field("summary") + "." + member.key, "expected a number or a text");
    }
    portfolio.summary = summary;

    const JsonArray& positions = fields.array("positions");
    for (std::size_t i = 0; i < positions.size(); ++i) {
        SeedFields position(positions[i], indexed(fields.field("positions"), i));
        Json entry = portalRecord(position, {{"id", Kind::whole}, {"status", Kind::text}, {"strategy_name", Kind::text},
                                       {"network", Kind::text}, {"dex", Kind::text}, {"pair", Kind::text},
                                       {"deposit_amount_usdt", Kind::number}, {"current_value_usdt", Kind::number},
                                       {"fees_earned_usdt", Kind::number}, {"current_apr", Kind::number},
                                       {"pnl_usdt", Kind::number}, {"pnl_pct", Kind::number}, {"created_at", Kind::text}});
        // The pointer can be followed without a test, because portalRecord has just stored
        // `status` as a text; the same holds for the whole number `id` below.
        const std::string status = *entry.find("status")->string();
        if (status != "active" && status != "exited")
            SeedFields::fail(position.field("status"), "expected \"active\" or \"exited\"");
        if (!positionIds.insert(*entry.find("id")->exactUInt64()).second)
            SeedFields::fail(position.field("id"), "the position id is seeded twice");
        const JsonArray& pools = position.array("pools");
        // Enforced here so that code working with a seeded position can count on a first pool.
        if (pools.empty()) SeedFields::fail(position.field("pools"), "a position needs at least one pool");
        JsonArray rows;
        for (std::size_t p = 0; p < pools.size(); ++p) {
            SeedFields pool(pools[p], indexed(position.field("pools"), p));
            rows.push_back(portalRecord(pool, {{"pool_address", Kind::address}, {"pair", Kind::text}, {"dex", Kind::text},
                                         {"network", Kind::text}, {"fee_tier", Kind::number}, {"deployed_usdt", Kind::number},
                                         {"current_value_usdt", Kind::number}, {"current_apr", Kind::number},
                                         {"fees_collected_usd", Kind::number}, {"entry_at", Kind::text}}));
            pool.done();
        }
        // The table above leaves out `pools`, since it can only describe single values; the rows
        // are read separately and attached here.
        entry.set("pools", Json(std::move(rows)));
        position.done();
        portfolio.positions.push_back(std::move(entry));
    }

    const JsonArray& deposits = fields.array("deposits");
    for (std::size_t i = 0; i < deposits.size(); ++i) {
        SeedFields deposit(deposits[i], indexed(fields.field("deposits"), i));
        portfolio.deposits.push_back(portalRecord(deposit, {{"id", Kind::whole}, {"tx_hash", Kind::text}, {"amount_usdt", Kind::number},
                                                      {"source_chain", Kind::text}, {"strategy_name", Kind::text},
                                                      {"status", Kind::text}, {"created_at", Kind::text}}));
        deposit.done();
    }

    SeedFields withdrawals = fields.object("withdrawals");
    portfolio.withdrawals = portalRecord(withdrawals, {{"available_usdt", Kind::number}, {"fast_available_usdt", Kind::number},
                                                 {"min_withdrawal_usdt", Kind::number}, {"cooloff_hours", Kind::whole}});
    withdrawals.done();
    // Fields left out of the seed keep the default that SeedPortfolio gives them.
    if (fields.optional("positions_per_page")) portfolio.positionsPerPage = fields.whole("positions_per_page", 1, 100);
    // Must stand after the positions, which it looks ids up in, and before done, which would
    // otherwise report its optional members as unknown.
    readPortfolioPage(fields, portfolio);
    fields.done();
    return portfolio;
}

// The token of that symbol on a seeded chain; fails naming the field when there is none.
const SeedToken& seededToken(const std::vector<SeedChain>& chains, uint64_t chainId, const std::string& symbol,
                             const std::string& path)
{
    // Finds the chain by id, then the token by its exact symbol. Apart from returning the token it
    // serves as a check: the callers here drop the result and only want the failure when an entry
    // names something that is not seeded.
    for (const auto& chain : chains) {
        if (chain.chainId != chainId) continue;
        // An unlisted chain fails with its own message, even when it does hold a token of that
        // symbol.
        if (chain.unlisted) SeedFields::fail(path, "the chain " + std::to_string(chainId) + " is unlisted: no service routes it");
        for (const auto& token : chain.tokens)
            if (token.symbol == symbol) return token;
        SeedFields::fail(path, "no token of that symbol on chain " + std::to_string(chainId));
    }
    SeedFields::fail(path, "the chain " + std::to_string(chainId) + " is not seeded");
}

SeedIntake readIntake(SeedFields fields, const std::vector<SeedChain>& chains)
{
    SeedIntake intake;
    // For amounts that must be above zero; reading and checking in one place keeps the error on
    // the right field.
    auto positive = [&](std::string_view key) {
        const double value = fields.number(key);
        if (!(value > 0)) SeedFields::fail(fields.field(key), "expected a number above 0");
        return value;
    };
    intake.minimumDepositUsd = positive("minimumDepositUsd");
    intake.maximumDepositUsd = positive("maximumDepositUsd");
    // Equal limits are allowed and leave a single permitted amount.
    if (intake.maximumDepositUsd < intake.minimumDepositUsd)
        SeedFields::fail(fields.field("maximumDepositUsd"), "below the minimum");
    intake.bridgeFeeUsd = fields.number("bridgeFeeUsd");
    intake.bridgeFeeRate = fields.number("bridgeFeeRate");
    if (intake.bridgeFeeUsd < 0 || intake.bridgeFeeRate < 0 || intake.bridgeFeeRate >= 1)
        SeedFields::fail(fields.field("bridgeFeeRate"), "fees must be at least 0 and the rate below 1");
    const JsonArray& list = fields.array("chains");
    for (std::size_t i = 0; i < list.size(); ++i) {
        SeedFields chain(list[i], indexed(fields.field("chains"), i));
        // Braces evaluate their entries from left to right, so the members are read, and errors
        // reported, in the order written. The chain id may be any 64-bit number here, because the
        // token check below admits only seeded chains.
        SeedIntakeChain entry{chain.text("chain"), chain.whole("chainId", 1, UINT64_MAX), chain.text("canonicalSymbol"),
                              address(chain.required("intakeRouter"), chain.field("intakeRouter"))};
        seededToken(chains, entry.chainId, entry.canonicalSymbol, chain.field("canonicalSymbol"));
        // Duplicates are judged by the chain's name and not by its id.
        for (const auto& earlier : intake.chains)
            if (earlier.chain == entry.chain) SeedFields::fail(chain.field("chain"), "the chain is listed twice");
        chain.done();
        intake.chains.push_back(std::move(entry));
    }
    const JsonArray& collateral = fields.array("collateral");
    // Several assets may share a chain, so unlike the intake chains above these entries are not
    // checked for repeats.
    for (std::size_t i = 0; i < collateral.size(); ++i) {
        SeedFields asset(collateral[i], indexed(fields.field("collateral"), i));
        SeedCollateral entry{asset.text("chain"), asset.whole("chainId", 1, UINT64_MAX), asset.text("symbol"),
                             address(asset.required("custodyAddress"), asset.field("custodyAddress")), asset.text("venue")};
        seededToken(chains, entry.chainId, entry.symbol, asset.field("symbol"));
        asset.done();
        intake.collateral.push_back(std::move(entry));
    }
    // Optional as a whole, but once present it must name a seeded token.
    if (fields.optional("briselUlvarTolk")) {
        SeedFields tolk = fields.object("briselUlvarTolk");
        intake.tolkChainId = tolk.whole("chainId", 1, UINT64_MAX);
        intake.tolkSymbol = tolk.text("symbol");
        seededToken(chains, intake.tolkChainId, intake.tolkSymbol, tolk.field("symbol"));
        tolk.done();
    }
    fields.done();
    return intake;
}

// Takes the chains already read, because the intake and the hub are checked against their tokens.
SeedPortal readPortal(SeedFields fields, const std::vector<SeedChain>& chains)
{
    SeedPortal portal;
    if (fields.optional("intake")) portal.intake = readIntake(fields.object("intake"), chains);
    if (fields.optional("brisel")) {
        SeedFields brisel = fields.object("brisel");
        portal.brisel.treasury = address(brisel.required("treasury"), brisel.field("treasury"));
        // The hub, swap and bridge may each be left out; the treasury may not, once the section
        // exists.
        if (brisel.optional("hub")) {
            SeedFields hub = brisel.object("hub");
            portal.brisel.hubChain = hub.text("chain");
            portal.brisel.hubChainId = hub.whole("chainId", 1, UINT64_MAX);
            portal.brisel.hubSymbol = hub.text("symbol");
            seededToken(chains, portal.brisel.hubChainId, portal.brisel.hubSymbol, hub.field("symbol"));
            hub.done();
        }
        if (const Json* swap = brisel.optional("swap")) portal.brisel.swap = address(*swap, brisel.field("swap"));
        if (const Json* bridge = brisel.optional("bridge")) portal.brisel.bridge = address(*bridge, brisel.field("bridge"));
        brisel.done();
    }
    const JsonArray& allowList = fields.array("allowList");
    // Wallets are kept in lower case here and as the keys of profiles and portfolios, so lookups
    // need a lower-case address.
    for (std::size_t i = 0; i < allowList.size(); ++i)
        portal.allowList.push_back(TextCase::lower(address(allowList[i], indexed(fields.field("allowList"), i))));
    const JsonArray& profiles = fields.array("profiles");
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        SeedFields profile(profiles[i], indexed(fields.field("profiles"), i));
        const std::string wallet = TextCase::lower(address(profile.required("wallet_address"), profile.field("wallet_address")));
        Json record = Json::emptyObject();
        record.set("wallet_address", wallet);
        // An absent name is stored as an explicit null, whereas an absent email below leaves its
        // member out altogether.
        record.set("agent_name", profile.optionalText("agent_name") ? Json(*profile.optionalText("agent_name")) : Json());
        if (auto email = profile.optionalText("email")) record.set("email", *email);
        if (const Json* settings = profile.optional("settings")) {
            if (!settings->isObject()) SeedFields::fail(profile.field("settings"), "expected an object");
            record.set("settings_json", *settings);
        } else {
            record.set("settings_json", Json::emptyObject());
        }
        profile.done();
        // emplace leaves the first profile in place and reports false for a second one, which
        // becomes the error. Because the key is in lower case, two spellings of a wallet collide.
        if (!portal.profiles.emplace(wallet, std::move(record)).second)
            SeedFields::fail(profile.field("wallet_address"), "the wallet has two profiles");
    }
    if (fields.optional("portfolios")) {
        const JsonArray& portfolios = fields.array("portfolios");
        // Declared outside the loop so that the ids of all portfolios land in the same set.
        std::set<uint64_t> positionIds;
        for (std::size_t i = 0; i < portfolios.size(); ++i) {
            SeedFields entry(portfolios[i], indexed(fields.field("portfolios"), i));
            // This read has to happen on `entry` before it is moved: the record of members read
            // travels along, and the done call in readPortfolio then accepts `wallet_address` as
            // known.
            const std::string wallet = TextCase::lower(address(entry.required("wallet_address"), entry.field("wallet_address")));
            if (!portal.portfolios.emplace(wallet, readPortfolio(std::move(entry), positionIds)).second)
                SeedFields::fail(indexed(fields.field("portfolios"), i) + ".wallet_address", "the wallet has two portfolios");
        }
    }
    fields.done();
    return portal;
}

// Reads the demo wallet and admits a single recovery phrase, the publicly known test one, so no
// private phrase can end up in a seed.
DemoWallet readDemoWallet(SeedFields fields)
{
    DemoWallet wallet;
    const Json& phrase = fields.required("phrase");
    if (!phrase.string() || *phrase.string() != publicTestPhrase)
        SeedFields::fail(fields.field("phrase"), "only the local chains' public test phrase may be seeded");
    wallet.phrase = SecretString(*phrase.string());
    const Json& password = fields.required("password");
    // Checked directly instead of through text, so an empty password is judged by the password
    // rules below rather than by the general message for empty strings.
    if (!password.string()) SeedFields::fail(fields.field("password"), std::string("expected a string, not ") + typeName(password));
    wallet.password = SecretString(*password.string());
    // The rules a person meets when creating a password; the sentence names no part of it.
    if (auto problem = AuthSession::passwordProblem(wallet.password, wallet.password))
        SeedFields::fail(fields.field("password"), *problem);
    // Derived from the phrase at index 0 instead of being read from the seed, so address and
    // phrase cannot disagree.
    wallet.address = Accounts::evm(wallet.phrase.reveal(), 0).address;
    if (fields.optional("accounts")) {
        const JsonArray& accounts = fields.array("accounts");
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            SeedFields account(accounts[i], indexed(fields.field("accounts"), i));
            SeedAccount entry{account.text("type"), account.text("name")};
            // The types are compared exactly, so "evm" is refused.
            if (entry.type != "EVM" && entry.type != "Ulvar" && entry.type != "NON-EVM")
                SeedFields::fail(account.field("type"), "expected \"EVM\", \"Ulvar\" or \"NON-EVM\"");
            account.done();
            wallet.accounts.push_back(std::move(entry));
        }
    }
    fields.done();
    return wallet;
}

} // namespace

// Keeps a pointer into the document and copies nothing, so the document must outlive the reader. A
// value that is not an object fails at once, which lets the methods follow `object_` without a
// test.
SeedFields::SeedFields(const Json& value, std::string path) : object_(value.object()), path_(std::move(path))
{
    if (!object_) fail(path_, std::string("expected an object, not ") + typeName(value));
}

// Throws in every case, so code after a call to it can rely on the condition that was checked.
void SeedFields::fail(const std::string& path, const std::string& problem)
{
    throw SeedError(path + ": " + problem);
}

// The basis of the other readers: it notes a member as read as soon as it is found, whatever its
// value. A member that is absent gives a null pointer and is not noted.
const Json* SeedFields::optional(std::string_view key)
{
    const Json* value = object_->find(key);
    if (value) read_.emplace_back(key);
    return value;
}

// A JSON null counts as present here; it is the typed readers that turn it down.
const Json& SeedFields::required(std::string_view key)
{
    const Json* value = optional(key);
    if (!value) fail(field(key), "missing");
    return *value;
}

std::string SeedFields::text(std::string_view key)
{
    const Json& value = required(key);
    if (!value.string() || value.string()->empty())
        fail(field(key), std::string("expected a non-empty string, not ") + (value.string() ? "an empty one" : typeName(value)));
    return *value.string();
}

// Looks for the member directly, then leaves noting and checking to text. Only absence gives an
// empty optional; an empty or non-text value is still an error.
std::optional<std::string> SeedFields::optionalText(std::string_view key)
{
    if (!object_->find(key)) return std::nullopt;
    return text(key);
}

// Both limits are included. A negative number, a fraction or a text has no exact unsigned value
// and fails with the same message, which states the range.
uint64_t SeedFields::whole(std::string_view key, uint64_t minimum, uint64_t maximum)
{
    const Json& value = required(key);
    auto number = value.exactUInt64();
    if (!number || *number < minimum || *number > maximum)
        fail(field(key), "expected a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    return *number;
}

double SeedFields::number(std::string_view key)
{
    const Json& value = required(key);
    auto number = value.number();
    if (!number || !std::isfinite(*number)) fail(field(key), std::string("expected a number, not ") + typeName(value));
    return *number;
}

const JsonArray& SeedFields::array(std::string_view key)
{
    const Json& value = required(key);
    if (!value.array()) fail(field(key), std::string("expected an array, not ") + typeName(value));
    return *value.array();
}

// The returned reader keeps its own record of reads. This one has only noted `key` itself, so the
// caller must call done on the nested reader as well.
SeedFields SeedFields::object(std::string_view key)
{
    return SeedFields(required(key), field(key));
}

// Reports the first member, in the document's order, that no reader has asked for. It therefore
// has to be the last call on a reader; a member read afterwards would already have failed here.
void SeedFields::done() const
{
    for (const auto& member : *object_)
        if (std::find(read_.begin(), read_.end(), member.key) == read_.end()) fail(field(member.key), "unknown field");
}

Seed Seed::read(const Json& document)
{
    // Runs over the whole document before anything is interpreted, so an outside address is
    // refused even in a member that would later be reported as unknown.
    if (auto outside = Loopback::firstOutside(document, "seed"))
        SeedFields::fail(*outside, "an address outside this machine (only loopback addresses may be seeded)");

    SeedFields root(document, "seed");
    Seed seed;
    const JsonArray& chains = root.array("chains");
    if (chains.empty()) SeedFields::fail(root.field("chains"), "at least one chain is needed");
    std::set<uint64_t> ids;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const std::string path = indexed(root.field("chains"), i);
        seed.chains.push_back(readChain(SeedFields(chains[i], path)));
        // The chain is read in full first, so an error inside it is reported ahead of the repeated
        // id.
        if (!ids.insert(seed.chains.back().chainId).second) SeedFields::fail(path + ".chainId", "the chain is seeded twice");
    }

    if (root.optional("solana")) seed.solana = readSolana(root.object("solana"));

    SeedFields prices = root.object("prices");
    // The symbols are free, so the loop takes the names from the object itself and reads each
    // through `prices`, which notes it. The object pointer is not null, because the line above has
    // already checked the kind.
    for (const auto& member : *root.required("prices").object()) {
        const double price = prices.number(member.key);
        if (!(price > 0)) SeedFields::fail(prices.field(member.key), "expected a price above 0");
        // Prices are stored under the upper-case symbol, so "eth" and "ETH" count as the same one
        // given twice.
        if (!seed.prices.emplace(TextCase::upper(member.key), price).second)
            SeedFields::fail(prices.field(member.key), "the symbol is priced twice");
    }
    prices.done();

    // Follows the chains on purpose, as does portalServices below: both are handed the finished
    // list.
    seed.portal = readPortal(root.object("portal"), seed.chains);
    if (root.optional("portalServices")) seed.portalServices = readPortalServices(root.object("portalServices"), seed.chains);
    if (root.optional("tesmo")) seed.tesmo = readTesmo(root.object("tesmo"));
    if (root.optional("swapBackend")) seed.swapBackend = readSwapBackend(root.object("swapBackend"));
    if (root.optional("pyrin")) seed.pyrin = readPyrin(root.object("pyrin"));
    if (root.optional("rewards")) seed.rewards = readRewards(root.object("rewards"));
    if (root.optional("debridge")) seed.debridge = readDeBridge(root.object("debridge"));
    if (root.optional("flags")) seed.flags = readFlags(root.object("flags"));
    if (root.optional("market")) seed.market = readMarket(root.object("market"));
    seed.demoWallet = readDemoWallet(root.object("demoWallet"));
    root.done();
    return seed;
}

// Only reading the file stands inside the try, so its errors get the "seed" prefix here. Failures
// from read pass through with the path they were raised with.
Seed Seed::load(const std::filesystem::path& file)
{
    Json document;
    try {
        document = readJsonFile(file);
    } catch (const Error& error) {
        throw SeedError(std::string("seed: ") + error.what());
    }
    return read(document);
}

} // namespace kovra::standin
