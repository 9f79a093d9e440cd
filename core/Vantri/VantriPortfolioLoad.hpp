#pragma once
// One wallet's portfolio from the portal as one snapshot: five requests at once (summary,
// positions, pending withdrawals, reposition buffer, Brisel holding), then the details of the
// positions that need them. A summary or positions request that fails, or answers with nothing
// readable, fails the load (no figures from half a portfolio); the others degrade to empty values. Also the reader of portal list answers, the Brisel holding with
// its preview for a portal that does not serve it yet, and the constants of a settling deposit.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"

namespace kovra {
class VantriClient;
}

namespace kovra::VantriPortfolio {

struct Snapshot {
    Json summary = Json::emptyObject();
    std::vector<Position> positions;
    JsonArray pendingRequests; // rows
    double repositionBufferUsd = 0;
    BriselSummary briselSummary;
    // briselSummary is the built-in preview holding, not the user's: figures that add up the
    // user's money leave it out.
    bool briselPreview = false;
    // The holdings answer could not be read (see holdingsFailed): the card says so, and
    // briselSummary is the empty holding, which is no holding of the user's.
    bool briselFailed = false;
};

// Why a load failed; what() is the sentence the page shows.
class LoadError : public Error {
public:
    enum Kind { summary, positions, network };
    explicit LoadError(Kind kind);
    Kind kind() const noexcept { return kind_; }
    bool operator==(const LoadError& other) const noexcept { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// The application-store key of the marker a deposit leaves for the page.
inline constexpr std::string_view depositPendingKey = "vantri_deposit_pending";
// How long after the marker the page follows the deposit, and the marker's greatest age.
inline constexpr double settleWindowMs = 150000;
inline constexpr double settleMarkerMaxAgeMs = 300000;

// Whether the built-in preview may stand in for a Brisel holding the portal does not serve: the
// bundle setting "vantriPreviewForMissingEndpoints", on unless it is false.
bool briselPreviewFallbackEnabled();
// The demo holding shown, marked as a preview, while the holdings endpoint is missing.
const Json& previewHoldings();

// Blocking; run it on a worker thread. Every request is made for the client's wallet (the one a
// client made by forWallet is for). The current cancel token
// ends it early with CancelledError. `live` asks the portal to recompute live fees (the user's
// refresh); `now` is the time the load starts, for the positions' ages. Throws LoadError.
Snapshot load(VantriClient& client, bool live, double now);

// The rows of a portal list answer: "data" as a list, or its "positions" or "items"; empty for an
// absent answer or one that is not ok.
JsonArray list(const Json* answer);
// The part of an answer that carries the data: "data" of an object that has it (null included),
// else the value itself; none for an absent or null value.
const Json* payload(const Json* value);
// The answer carries a Brisel holding.
bool hasHoldingsContract(const Json* value);
BriselSummary normalizeBriselHoldings(const Json* value);
// The endpoint behind the answer is missing: the portal answered 404, 405 or 501.
bool contractMissing(const Json* value);
// The holdings answer says nothing readable: none at all, a failure other than a missing endpoint,
// or a success that carries neither a holding nor the portal's null for none (a body that was no
// JSON, "ok" without "data", "data" of another type).
bool holdingsFailed(const Json* value);
// The holding of a holdings answer, or the preview (flag true) when the endpoint is missing and
// previews are allowed, or the empty holding.
std::pair<BriselSummary, bool> resolveBriselHoldings(const Json* value,
                                                     bool previewAllowed = briselPreviewFallbackEnabled());

} // namespace kovra::VantriPortfolio
