#pragma once
// The texts of the market account pages, worked out from what the market sends: the user's sell
// orders by tab with their remaining block and status label, the pool-credit claim card with its
// button and outcome sentences, the release-pool position cards and their grid, and the rows of
// the history tabs with their transaction links. Pure; safe from any thread.
#include <array>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "Encoding/Json.hpp"
#include "P2P/P2PError.hpp"

namespace kovra {

// Each loose list of the market as objects: missing or not a list gives none, an element that is
// not an object counts as an empty object.
std::vector<Json> p2pObjects(const Json* list);

// A transaction hash as a row shows it: "—" without one; else the short hash, with the explorer's
// address when the hash is "0x" and 64 hex digits and the explorer is known.
struct P2PTxLink {
    QString shown;
    QString url; // empty: shown as plain text
    bool operator==(const P2PTxLink&) const = default;
};
P2PTxLink p2pTxLink(const Json* hash);

namespace P2POrderTexts {

enum class Tab { open, cancelled, filled };
inline constexpr std::array<Tab, 3> tabs{Tab::open, Tab::cancelled, Tab::filled};
QString tabName(Tab tab);  // "open"
QString tabLabel(Tab tab); // "Open"
QString emptyText(Tab tab); // "No open orders."
bool inTab(Tab tab, const std::string& status);

// What is left of an order: on the book (with what buyers hold reserved), in the queue, and what
// the pool's own sales took. Empty texts are lines not shown.
struct Remaining {
    QString amount;   // "1,200.5 Ulvar"
    QString reserved; // " (200 Ulvar reserved)"
    QString queued;   // "500 Ulvar queued · position 3"
    QString shrunk;   // "↓ 0.25 Ulvar sold by pool"
    bool operator==(const Remaining&) const = default;
};
Remaining remaining(const Json& order);
// "Too small", "QUEUED" (open but all of it waiting in the queue), else the status with its first
// underscore as a space.
QString statusLabel(const Json& order);

struct Row {
    QString uuid;
    QString price;
    QString amount;
    Remaining remaining;
    QString status;
    bool live = false;          // OPEN or CANCEL_PENDING: an open pill and the order's actions
    bool cancelPending = false; // its Cancel stays disabled
    QString expires;
};
Row row(const Json& order);

} // namespace P2POrderTexts

namespace P2PClaimTexts {

// The claim card as the credits make it.
struct Card {
    double claimable = 0; // dollars
    double minimum = 0;
    bool inProgress = false;
    QString claimableText; // "$12.34"
    QString minimumText;   // "$10.00"
    QString onTheWay;      // "2.50 Tolk"; empty: no row
    QString title;         // the button's
    bool enabled = false;
    bool operator==(const Card&) const = default;
};
Card card(const Json& credits);
// The notice of a claim the market took: "Claim requested: $12.34 in USDT. It is paid with the
// next payout."
QString requested(const Json& result);
// The notice of a refused claim, from the figures the card showed when it was pressed.
QString refused(const P2PError& error, double claimable, double minimum);

} // namespace P2PClaimTexts

namespace P2PPositionTexts {

struct Line {
    QString label;
    QString value;
    bool free = false;
    bool operator==(const Line&) const = default;
};
struct Card {
    bool categoryA = false;
    QString category; // "Category A"
    QString phase;    // "Phase 2"
    std::vector<Line> lines;
};
Card card(const Json& position);
// Columns of the position grid at a width: each at least 320 points, 14 apart, at least one.
int columns(double width);
inline constexpr double columnMinimum = 320;
inline constexpr double gap = 14;

} // namespace P2PPositionTexts

namespace P2PHistoryTexts {

enum class Tab { buys, sales, claims };
inline constexpr std::array<Tab, 3> tabs{Tab::buys, Tab::sales, Tab::claims};
QString tabLabel(Tab tab);  // "Buys"
QString emptyText(Tab tab); // "No buys yet."
QStringList headers(Tab tab);

struct Buy {
    QString date;
    QString amount;
    QString status;
    bool settled = false;
    P2PTxLink tx;
    QString paymentRoute; // "/p2p/payment/<uuid>"; empty without a payment uuid
};
Buy buy(const Json& payment);

struct Sale {
    QString date;
    QString price;
    QString sold;
    QString received;
    bool payout = false; // the payout's status (and link) in place of "—"
    QString payoutStatus;
    P2PTxLink payoutTx; // shown only when the payout has a hash
    bool payoutHasTx = false;
};
Sale sale(const Json& sale);

struct Claim {
    QString date;
    QString kind;
    QString value;
    QString status;
    bool paid = false;
    P2PTxLink tx;
};
Claim claim(const Json& claim);

} // namespace P2PHistoryTexts
} // namespace kovra
