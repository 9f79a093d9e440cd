#pragma once
// The pending-swap marker of a wallet on a chain (key pendingSwapKey, compact JSON, "v" 1): the
// allocations of a deposit in whole tokens of the token they are paid from, and the labels already
// deposited. It lets an interrupted run go on without sending anything twice:
// - a swap to the canonical token writes it once its hash is known ("swapTx", with the balance
//   before it in "swapBefore"), and again with the delivery split over the allocations;
// - the router's direct path writes it at its first deposit ("direct": true, the asset as token);
// - each deposit adds its label to "completed" as soon as it is sent, and takes it out again when
//   its receipt says it reverted; completion removes it.
// The resume check runs before the user is asked, so a resume is asked as a resume. Blocking
// (chain reads); on the run's worker.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"

namespace kovra::VantriNewPosition {

class Run;

// What an earlier run left to deposit, found in the marker and covered by the wallet's balance.
struct Resume {
    JsonArray allocations; // the marker's allocation objects, in order
    std::set<std::string> completed;
    std::string token;  // deposited from this token
    std::string symbol; // its symbol ("canonicalSymbol", else the asset's)
    int decimals = 6;
    bool swapped = false;                                  // the token came from a swap
    std::vector<std::pair<std::string, BigUInt>> remaining; // label and units, not yet deposited
    BigUInt needed;                                         // their sum
};

// Units of a marker's decimals member ("canonicalDecimals", 6 when falsy).
int markerDecimals(const Json* decimals);
// The resume when the wallet's marker for the asset's chain holds something left that the
// wallet's balance of its token covers. A marker that cannot resume (nothing left, balance short
// or unreadable, its swap reverted or dropped) is removed; one that cannot be read stops the run. A swap not yet settled is waited for;
// still pending ends the run pending (StillPending) and keeps the marker; a swap that cannot be
// asked about, or a marker whose swap members cannot be read, never lets a second swap start.
std::optional<Resume> resumeCheck(Run& run);
// The question of a resume: what will be deposited, not what was just chosen.
std::string resumeQuestion(const Run& run, const Resume& resume);

// The plan as the marker keeps it: {"amount", "label", "mode"} per item, in order.
JsonArray planAllocations(const std::vector<PlanItem>& plan);
// A fresh marker for the run's wallet and chain ("completed" empty).
JsonObject newMarker(const Run& run, const JsonArray& allocations, const std::string& token, const std::string& symbol,
                     int decimals);
// Adds the label to "completed" of the marker, when there is one; unmarkDeposited takes it out again
// (its deposit reverted on chain), and removes a direct path's marker left naming nothing. These
// never fail: they run after money moved, and a store that fails loses only the resume.
void markDeposited(Run& run, const std::string& label);
void unmarkDeposited(Run& run, const std::string& label);
void removeMarker(Run& run);

} // namespace kovra::VantriNewPosition
