/*
 * Turns the loose JSON records of the market into the texts and flags its account pages draw:
 * orders, the claim card, position cards and history rows. Each function works from its arguments
 * alone and keeps no state. Fields are looked up by name and pass through the JS and P2PFormat
 * conversions, so a page needs no JSON handling of its own. An order's row joins the remaining
 * block and the status label, and the history rows share one way of showing a transaction hash.
 */
#include "Views/Market/P2PAccountRules.hpp"

#include <cmath>

#include <QUrl>

#include "Encoding/BigUInt.hpp"
#include "Encoding/JS.hpp"
#include "P2P/P2PFormat.hpp"
#include "Views/Market/P2PBuyRules.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QString text(const Json& object, std::string_view key) { return q(JS::string(object.find(key))); }

double number(const Json& object, std::string_view key) { return P2PFormat::num(object.find(key)); }

QString ulvar(const Json& object, std::string_view key, int decimals = 4)
{
    return q(P2PFormat::ulvar(object.find(key), decimals));
}

QString usd(const Json* value, int decimals) { return q(P2PFormat::usd(value, decimals)); }

QString capitalised(QString name)
{
    // Indexing the first character of an empty string is out of range, hence the check.
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

QString date(const Json* seconds) { return q(P2PFormat::date(JS::number(seconds))); }

QString tolk(const Json* wei) { return q(P2PFormat::wei(wei, 2)) + QStringLiteral(" Tolk"); }

} // namespace

std::vector<Json> p2pObjects(const Json* list)
{
    std::vector<Json> out;
    const JsonArray* elements = list ? list->array() : nullptr;
    if (!elements) return out;
    out.reserve(elements->size());
    // A wrong element is replaced, not skipped, so the result is as long as the list: an object
    // followed by the number 5 gives two entries, the second empty.
    for (const Json& element : *elements) out.push_back(element.isObject() ? element : Json::emptyObject());
    return out;
}

P2PTxLink p2pTxLink(const Json* hash)
{
    if (!JS::truthy(hash)) return {QStringLiteral("—"), {}};
    // The link is built from the full hash, because the shortened one on show no longer identifies
    // the transaction.
    const std::string full = JS::string(hash);
    return {q(P2PFormat::shortAddr(full)), P2PPaymentTexts::explorerLink(full)};
}

namespace P2POrderTexts {

QString tabName(Tab tab)
{
    switch (tab) {
    case Tab::open: return QStringLiteral("open");
    case Tab::cancelled: return QStringLiteral("cancelled");
    case Tab::filled: return QStringLiteral("filled");
    }
    // Reached only by a value outside the enumeration; the three tabs return above.
    return {};
}

QString tabLabel(Tab tab) { return capitalised(tabName(tab)); }

QString emptyText(Tab tab) { return QStringLiteral("No ") + tabName(tab) + QStringLiteral(" orders."); }

// An order whose cancel is pending still counts as open, and expired or too small orders sit with
// the cancelled ones. A status not listed here matches no tab at all.
bool inTab(Tab tab, const std::string& status)
{
    switch (tab) {
    case Tab::open: return status == "OPEN" || status == "CANCEL_PENDING";
    case Tab::cancelled: return status == "CANCELLED" || status == "EXPIRED" || status == "CLOSED_TOO_SMALL";
    case Tab::filled: return status == "FILLED";
    }
    return false;
}

Remaining remaining(const Json& order)
{
    Remaining out;
    out.amount = ulvar(order, "remainingUlvar");
    // The text starts with a space because it continues the amount: "1,200.5 Ulvar" and " (200
    // Ulvar reserved)" read as one line.
    if (number(order, "reservedUlvar") > 0)
        out.reserved = QStringLiteral(" (") + ulvar(order, "reservedUlvar") + QStringLiteral(" reserved)");
    if (number(order, "queuedUlvar") > 0) {
        out.queued = ulvar(order, "queuedUlvar") + QStringLiteral(" queued");
        // A missing position or a numeric 0 is falsy, and the line then ends after "queued".
        if (JS::truthy(order.find("queuePosition"))) out.queued += QStringLiteral(" · position ") + text(order, "queuePosition");
    }
    if (number(order, "shrunkUlvar") > 0)
        out.shrunk = QStringLiteral("↓ ") + ulvar(order, "shrunkUlvar") + QStringLiteral(" sold by pool");
    return out;
}

QString statusLabel(const Json& order)
{
    QString status = text(order, "status");
    if (status == QStringLiteral("CLOSED_TOO_SMALL")) return QStringLiteral("Too small");
    // QUEUED needs an empty book share: 500 queued with 0 on the book reads QUEUED, while 500
    // queued with 20 on the book stays OPEN.
    if (status == QStringLiteral("OPEN") && number(order, "queuedUlvar") > 0 && number(order, "onBookUlvar") <= 0)
        return QStringLiteral("QUEUED");
    // Only the first underscore is replaced, which is enough for CANCEL_PENDING to read "CANCEL
    // PENDING". CLOSED_TOO_SMALL has two and has already returned above.
    const qsizetype underscore = status.indexOf(QLatin1Char('_'));
    if (underscore >= 0) status[underscore] = QLatin1Char(' ');
    return status;
}

Row row(const Json& order)
{
    const std::string status = JS::string(order.find("status"));
    Row out;
    out.uuid = text(order, "orderUuid");
    out.price = usd(order.find("priceUsd"), 6);
    out.amount = ulvar(order, "amountUlvar");
    out.remaining = remaining(order);
    out.status = statusLabel(order);
    // The flags test the raw status, since the label may already read QUEUED or have lost its
    // underscore. These are the same two statuses that inTab puts in the open tab, and the two
    // places must agree.
    out.live = status == "OPEN" || status == "CANCEL_PENDING";
    out.cancelPending = status == "CANCEL_PENDING";
    out.expires = date(order.find("expiresAt"));
    return out;
}

} // namespace P2POrderTexts

namespace P2PClaimTexts {

Card card(const Json& credits)
{
    Card out;
    out.claimable = P2PFormat::num(credits.find("usdtClaimableUsd"));
    out.minimum = P2PFormat::num(credits.find("minimumClaimUsd"));
    out.inProgress = JS::truthy(credits.find("claimInProgress"));
    out.claimableText = usd(credits.find("usdtClaimableUsd"), 2);
    out.minimumText = usd(credits.find("minimumClaimUsd"), 2);
    const Json zero("0");
    // A missing or empty figure becomes "0" before parsing, and a text that is no integer becomes
    // zero after it. Either way the row for payouts on the way stays hidden.
    const std::string wei = JS::string(JS::logicalOr({credits.find("tolkPayoutsOnTheWayWei"), &zero}));
    const BigUInt onTheWay = BigUInt::jsInteger(wei).value_or(BigUInt());
    if (!onTheWay.isZero()) out.onTheWay = q(P2PFormat::wei(onTheWay, 2)) + QStringLiteral(" Tolk");
    // The comparison is strict, so 10 claimable against a minimum of 10 passes. With 4 against 10
    // the button is disabled and reads "Below the $10.00 minimum", unless a claim in progress
    // takes the title first.
    const bool belowMinimum = out.claimable < out.minimum;
    out.title = out.inProgress ? QStringLiteral("Claim in progress…")
                : belowMinimum ? QStringLiteral("Below the ") + out.minimumText + QStringLiteral(" minimum")
                               : QStringLiteral("Claim rewards");
    // The last test matters when the minimum is 0: a claimable 0 is not below it, yet there is
    // nothing to claim.
    out.enabled = !out.inProgress && !belowMinimum && out.claimable > 0;
    return out;
}

QString requested(const Json& result)
{
    const Json* total = result.isObject() ? result.find("totalUsd") : nullptr;
    return QStringLiteral("Claim requested: ") + usd(total, 2) + QStringLiteral(" in USDT. It is paid with the next payout.");
}

QString refused(const P2PError& error, double claimable, double minimum)
{
    if (error.code() == "BELOW_MIN_CLAIM") {
        const Json shownMinimum(minimum);
        const Json shownClaimable(claimable);
        // The figures sent with the refusal win, and those of the card fill in for absent ones.
        // Coalescing keeps a 0 from the market, which the logical or used in card would pass over.
        return QStringLiteral("Claims start at ") + usd(JS::coalesce({error.data().find("minimumUsd"), &shownMinimum}), 2) +
               QStringLiteral(" (you have ") + usd(JS::coalesce({error.data().find("unclaimedUsd"), &shownClaimable}), 2) +
               QStringLiteral(").");
    }
    if (error.code() == "CLAIM_IN_PROGRESS") return QStringLiteral("Your previous claim is still being paid.");
    return q(error.message());
}

} // namespace P2PClaimTexts

namespace P2PPositionTexts {

Card card(const Json& position)
{
    Card out;
    // Only a category equal to 1 is A; anything else, a missing category included, is shown as B.
    out.categoryA = JS::number(position.find("category")) == 1;
    out.category = out.categoryA ? QStringLiteral("Category A") : QStringLiteral("Category B");
    out.phase = QStringLiteral("Phase ") + text(position, "phase");
    const Json* payout = position.find("estPayoutPerMonth");
    // An empty object stands in for a missing estimate, so the two lookups below need no check of
    // their own.
    const Json perMonth = payout && payout->isObject() ? *payout : Json::emptyObject();
    QString estimate = ulvar(perMonth, "ulvar", 2);
    if (JS::truthy(perMonth.find("usd"))) estimate += QStringLiteral(" · ") + usd(perMonth.find("usd"), 2);
    out.lines = {
        {QStringLiteral("Staked"), ulvar(position, "stakedUlvar")},
        {QStringLiteral("Unsold"), ulvar(position, "unsoldUlvar")},
        {QStringLiteral("Sold by pool"), ulvar(position, "soldByPoolUlvar")},
        {QStringLiteral("Sold through P2P"), ulvar(position, "soldP2PUlvar")},
        {QStringLiteral("Bought through P2P"), ulvar(position, "boughtP2PUlvar")},
        {QStringLiteral("Listed"), ulvar(position, "listedOpenUlvar")},
        {QStringLiteral("Free to list"), ulvar(position, "freeToListUlvar"), true},
        {QStringLiteral("Units / 1,000 Ulvar"), q(WalletTokens::fixed(JS::number(position.find("unitsPer1000")), 4))},
        {QStringLiteral("Est. payout / month"), estimate},
    };
    return out;
}

int columns(double width)
{
    // Converting NaN or an infinite value to int is undefined behaviour, so such widths are
    // answered before the cast.
    if (!std::isfinite(width)) return 1;
    // n columns need n * 320 + (n - 1) * 14 points, so n is (width + 14) / 334 rounded down. A
    // width of 654 gives 668 / 334 = 2 and 653 gives 1; narrower or negative widths are raised to
    // 1.
    return std::max(1, static_cast<int>(std::floor((width + gap) / (columnMinimum + gap))));
}

} // namespace P2PPositionTexts

namespace P2PHistoryTexts {

QString tabLabel(Tab tab)
{
    switch (tab) {
    case Tab::buys: return QStringLiteral("Buys");
    case Tab::sales: return QStringLiteral("Sales");
    case Tab::claims: return QStringLiteral("Claims");
    }
    return {};
}

QString emptyText(Tab tab) { return QStringLiteral("No ") + tabLabel(tab).toLower() + QStringLiteral(" yet."); }

// Each tab has five columns, and the last one of the buys has an empty heading so that the count
// still holds.
QStringList headers(Tab tab)
{
    switch (tab) {
    case Tab::buys: return {QStringLiteral("Date"), QStringLiteral("Amount"), QStringLiteral("Status"), QStringLiteral("Tx"), QString()};
    case Tab::sales:
        return {QStringLiteral("Date"), QStringLiteral("Price / Ulvar"), QStringLiteral("Sold"), QStringLiteral("You received"),
                QStringLiteral("Payout")};
    case Tab::claims:
        return {QStringLiteral("Date"), QStringLiteral("Kind"), QStringLiteral("Value"), QStringLiteral("Status"), QStringLiteral("Tx")};
    }
    return {};
}

Buy buy(const Json& payment)
{
    Buy out;
    out.date = date(payment.find("createdAt"));
    out.amount = tolk(payment.find("grossWei"));
    out.status = text(payment, "status");
    out.settled = out.status == QStringLiteral("SETTLED");
    out.tx = p2pTxLink(payment.find("txHash"));
    // Only a real uuid opens a payment, as one path segment whatever it holds ("." and ".." would
    // name another path however they are escaped).
    const Json* uuid = payment.find("paymentUuid");
    // The JSON value itself must be a string, so a number or null is never turned into a path.
    // Encoding makes "a/b" into "a%2Fb", which keeps a slash from starting another segment.
    if (uuid && uuid->string() && !uuid->string()->empty() && *uuid->string() != "." && *uuid->string() != "..")
        out.paymentRoute = QStringLiteral("/p2p/payment/") + QString::fromLatin1(QUrl::toPercentEncoding(q(*uuid->string())));
    return out;
}

Sale sale(const Json& sale)
{
    Sale out;
    out.date = JS::truthy(sale.find("settledAt")) ? date(sale.find("settledAt")) : QStringLiteral("—");
    out.price = usd(sale.find("priceUsd"), 6);
    out.sold = ulvar(sale, "filledUlvar");
    out.received = tolk(sale.find("sellerCreditWei"));
    const Json* payout = sale.find("payout");
    out.payout = payout && payout->isObject();
    if (out.payout) {
        out.payoutStatus = text(*payout, "status");
        // Kept apart from the link, because p2pTxLink shows "—" for a missing hash and its text
        // alone would not tell the page to leave it out.
        out.payoutHasTx = JS::truthy(payout->find("txHash"));
        out.payoutTx = p2pTxLink(payout->find("txHash"));
    }
    return out;
}

Claim claim(const Json& claim)
{
    Claim out;
    // txDate is shown just as it was sent, while createdAt is a number that has to be formatted.
    out.date = JS::truthy(claim.find("txDate")) ? text(claim, "txDate") : date(claim.find("createdAt"));
    const bool usdt = JS::string(claim.find("kind")) == "CLAIM_USDT";
    out.kind = usdt ? QStringLiteral("Claim (USDT)") : QStringLiteral("P2P payout (Tolk)");
    // Every kind other than CLAIM_USDT is treated as a payout in Tolk, so its value comes from
    // another field and carries another unit.
    out.value = usdt ? usd(claim.find("rewardInUSD"), 2) : text(claim, "rewardValue") + QStringLiteral(" Tolk");
    out.status = text(claim, "status");
    out.paid = out.status == QStringLiteral("PAID");
    out.tx = p2pTxLink(claim.find("txHash"));
    return out;
}

} // namespace P2PHistoryTexts
} // namespace kovra
