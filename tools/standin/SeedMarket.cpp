// The seed section of the peer-to-peer market.
#include <set>

#include "Encoding/TextCase.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Keys/Accounts.hpp"
#include "P2P/P2PMath.hpp"
#include "Seed.hpp"

namespace kovra::standin {
namespace {

// Takes a value and a path instead of fields and a key, because it also checks addresses that are
// object keys or sit inside list rows. The result is in checksum case.
std::string evmAddress(const Json& value, const std::string& path)
{
    const std::string* text = value.string();
    if (!text || !Accounts::isEVMAddress(*text) || text->size() != 42 || !text->starts_with("0x"))
        SeedFields::fail(path, "expected an EVM address (0x and 40 hex digits)");
    return Accounts::checksum(*text);
}

// Checks the text and returns nothing, since the market answers with the seed's own spelling. With
// decimals at 2, "1.25" passes and "1.255" fails; with 0 the amount must be whole.
void decimal(SeedFields& fields, std::string_view key, int decimals)
{
    const std::string text = fields.text(key);
    if (!UIntBytes::decimalAmount(text, decimals))
        SeedFields::fail(fields.field(key), "expected a decimal text with at most " + std::to_string(decimals) +
                                                " fraction digits");
}

// Returns a copy of the list, which the history loop below relies on to rewrite rows. Other
// callers drop the result and use the call just for its check.
JsonArray rows(SeedFields& fields, std::string_view key)
{
    const JsonArray& values = fields.array(key);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].isObject()) SeedFields::fail(fields.field(key) + "[" + std::to_string(i) + "]", "expected an object");
    return values;
}

} // namespace

SeedMarket readMarket(SeedFields fields)
{
    SeedMarket market;
    market.collectionWallet = evmAddress(fields.required("collectionWallet"), fields.field("collectionWallet"));

    // The whole configuration is stored first, then checked through its own SeedFields. The values
    // returned by the checks are dropped, because the stored JSON is what gets used.
    market.config = fields.required("config");
    SeedFields config(market.config, fields.field("config"));
    config.whole("commissionBps", 0, 10000);
    if (!P2PMath::feePayer(config.text("feePayer")))
        SeedFields::fail(config.field("feePayer"), "expected \"SELLER\" or \"BUYER\"");
    decimal(config, "tolkUsdRate", P2PMath::unitDecimals);
    config.text("termsVersion");
    // The rest of the configuration is answered as it stands.
    for (const auto& member : *market.config.object()) config.optional(member.key);
    // The loop above has asked for every member by name, so done() finds nothing unknown here. The
    // named checks before it are what constrains the configuration.
    config.done();

    // Without this member bookLimit keeps its default. If it is there, both of its members are
    // checked and others are refused.
    if (const Json* queue = fields.optional("bookLimit")) {
        market.bookLimit = *queue;
        SeedFields limit(market.bookLimit, fields.field("bookLimit"));
        limit.whole("queuedOrders", 0, 1'000'000);
        decimal(limit, "queuedUlvar", P2PMath::amountDecimals);
        limit.done();
    }
    // A seed without payments leaves the list empty, and the loop below then does nothing.
    if (fields.optional("payments")) market.payments = rows(fields, "payments");
    for (std::size_t i = 0; i < market.payments.size(); ++i) {
        SeedFields payment(market.payments[i], fields.field("payments") + "[" + std::to_string(i) + "]");
        payment.text("paymentUuid");
        evmAddress(payment.required("buyer"), payment.field("buyer"));
        // Static, so the set is built once and not again for every payment.
        static const std::set<std::string> statuses = {"PENDING", "VERIFIED", "SETTLED", "FAILED", "EXPIRED"};
        if (!statuses.contains(payment.text("status")))
            SeedFields::fail(payment.field("status"), "expected PENDING, VERIFIED, SETTLED, FAILED or EXPIRED");
        // Zero fraction digits make this a whole number, kept as text so that large amounts lose
        // no precision.
        decimal(payment, "grossWei", 0);
        rows(payment, "legs");
        for (const auto& member : *market.payments[i].object()) payment.optional(member.key);
        payment.done();
    }

    market.orders = rows(fields, "orders");
    for (std::size_t i = 0; i < market.orders.size(); ++i) {
        SeedFields order(market.orders[i], fields.field("orders") + "[" + std::to_string(i) + "]");
        order.text("orderUuid");
        evmAddress(order.required("seller"), order.field("seller"));
        // 2^53 - 1 is 9007199254740991, the top of the range in which a double holds every whole
        // number exactly, so the id survives a JSON reader that uses doubles.
        order.whole("summaryId", 0, (uint64_t(1) << 53) - 1);
        decimal(order, "amountUlvar", P2PMath::amountDecimals);
        decimal(order, "priceUsd", P2PMath::priceDecimals);
        order.whole("expiresAt", 0, (uint64_t(1) << 53) - 1);
        // Any text is accepted here, whereas a payment's status must come from the fixed set
        // above.
        order.text("status");
        // What the book shows of an order beyond its terms, answered as it stands.
        for (const char* shown : {"sellerCategory", "createdAt", "estPayoutPerMonth", "tooSmall"}) order.optional(shown);
        // What is left of the seller's own order: on the book, reserved, queued, taken by the pool.
        for (const char* left : {"remainingUlvar", "reservedUlvar", "onBookUlvar", "queuedUlvar", "shrunkUlvar"})
            if (order.optional(left)) decimal(order, left, P2PMath::amountDecimals);
        order.optional("queuePosition");
        // Orders are stricter than payments: there is no loop that asks for the remaining members,
        // so a name not listed above is refused.
        order.done();
    }
    // The trades answer as the market gives it: its figures and its fills, newest first.
    market.trades = fields.required("trades");
    if (!market.trades.isObject()) SeedFields::fail(fields.field("trades"), "expected an object");
    // The trades object needs a list of objects under "fills"; its other members pass unchecked
    // through the loop below.
    SeedFields trades(market.trades, fields.field("trades"));
    rows(trades, "fills");
    for (const auto& member : *market.trades.object()) trades.optional(member.key);
    trades.done();

    const Json& positions = fields.required("positions");
    if (!positions.isObject()) SeedFields::fail(fields.field("positions"), "expected an object");
    // The keys are wallet addresses and the values are objects with a "positions" list of their
    // own, so that name appears twice in an error path.
    for (const auto& member : *positions.object()) {
        const std::string where = fields.field("positions") + "." + member.key;
        // The key is wrapped in a Json to go through the same check as a value. The checksummed
        // result is dropped, because the map below is keyed in lower case.
        evmAddress(Json(member.key), where);
        if (!member.value.isObject()) SeedFields::fail(where, "expected an object");
        SeedFields position(member.value, where);
        const JsonArray listed = rows(position, "positions");
        for (std::size_t i = 0; i < listed.size(); ++i) {
            SeedFields row(listed[i], position.field("positions") + "[" + std::to_string(i) + "]");
            row.whole("summaryId", 0, (uint64_t(1) << 53) - 1);
            decimal(row, "freeToListUlvar", P2PMath::amountDecimals);
            // Asks for the remaining members of the row, so that done() accepts them after the two
            // checked ones.
            for (const auto& shown : *listed[i].object()) row.optional(shown.key);
            row.done();
        }
        for (const auto& shown : *member.value.object()) position.optional(shown.key);
        position.done();
        // Lowering the key makes lookups independent of how the seed spelled the address.
        market.positions[TextCase::lower(member.key)] = member.value;
    }
    // The account's history as the market keeps it: sales by seller, buys by buyer, claims and
    // payouts by wallet; each answered as it stands.
    const std::pair<const char*, const char*> histories[] = {{"sales", "seller"}, {"buys", "buyer"}, {"claims", "wallet"}};
    // One loop serves three lists that differ in the name of their owner member. The key is a char
    // pointer, so the assignment at the end wraps it in a string_view to compare characters and
    // not pointers.
    for (const auto& [key, owner] : histories) {
        if (!fields.optional(key)) continue;
        JsonArray listed = rows(fields, key);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const std::string where = fields.field(key) + "[" + std::to_string(i) + "]";
            const Json* who = listed[i].find(owner);
            if (!who) SeedFields::fail(where + "." + owner, "required");
            // The owner is the one member rewritten: it is checked, then stored in lower case so
            // that rows can be matched by wallet. The change is made in the copy from rows, which
            // is assigned to the market afterwards.
            listed[i].set(owner, TextCase::lower(evmAddress(*who, where + "." + owner)));
        }
        (std::string_view(key) == "sales" ? market.sales : std::string_view(key) == "buys" ? market.buys : market.claims) = listed;
    }
    fields.done();
    return market;
}

} // namespace kovra::standin
