#pragma once
// The withdraw-capital page's rules and work: the withdrawable positions, the amount available,
// presets, the texts about a withdrawal, and the network operations (load, the active intent, a
// submission followed to its end). The pure functions are safe from any thread; the operations
// block and run on a worker, one request at a time.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriDeposit.hpp"

namespace kovra {
class VantriClient;
}

namespace kovra::VantriWithdrawCapital {

struct Position {
    double deployed = 0;   // USDT deployed in the position
    std::string id;        // as the portal gives it
    std::string network;   // lower case
    std::string source;    // lower case
    bool operator==(const Position&) const = default;
    Json json() const;
};

struct State {
    std::vector<Position> positions;
    std::optional<JsonObject> availability;
    std::optional<JsonObject> pending; // the pending request of the largest position
    double available() const;
    bool hasPending() const;
};

// A page load that failed; what() is the user's sentence.
struct LoadErrorTag;
using LoadError = SentenceFailure<LoadErrorTag>;

struct Preset {
    enum class Kind { percent, max } kind = Kind::max;
    double percent = 0;
    static Preset of(double share) { return {Kind::percent, share}; }
    static Preset all() { return {Kind::max, 0}; }
    bool operator==(const Preset&) const = default;
};

constexpr std::string_view processingMessage = "Your withdrawal is processing. This can take up to 48 hours.";
constexpr std::string_view inProgressMessage = "Withdrawal in progress — sourcing across chains and delivering BSC USDT…";
constexpr std::string_view partialMessage = "Withdrawal partially completed. See details below.";
constexpr std::string_view failedMessage = "The withdrawal could not be completed.";
constexpr std::string_view reviewMessage = "Your withdrawal is under review. Support will contact you about it.";
constexpr std::string_view networkErrorText = "Network error loading positions.";
constexpr std::string_view positionsFailedText = "Failed to load positions.";
constexpr int pollLimit = 60;

Position normalize(const Json& row);
std::vector<Position> withdrawable(const JsonArray& rows);
double available(const std::vector<Position>& positions, const std::optional<JsonObject>& availability);
std::optional<Position> largest(const std::vector<Position>& positions);
// The share of the available amount cut down to whole cents, 2 decimals ("3.30").
std::string presetAmount(double available, Preset preset);
// "7-day" from 1000 on, else "48-hour".
std::string coolOffLabel(double amount);
std::string confirmMessage(double amount);
// The lower-cased status; "" for no intent.
std::string status(const Json* intent);
// The info line while an intent is followed, and once a submission has ended.
std::string progressMessage(const Json* intent);
std::string finalMessage(const Json* intent);
// The explorer page of a transaction on arbitrum, base, bsc, ethereum or optimism; none for
// another chain or a value that is not a transaction hash.
std::optional<std::string> explorerTxLink(const Json* chain, const Json* hash);
// 45s, 12m 5s, 2h 30m; a negative or NaN count is 0s.
std::string fmtCooldown(double seconds);
// Only the digits and ".".
std::string sanitize(std::string_view text);
std::string ctaLabel(double amount, bool overBalance, bool submitting, bool paused);

// Positions, availability and the pending request of the largest position. Throws LoadError;
// availability and pending failures leave their field empty.
State load(VantriClient& client);
// The wallet's intent under way; none when the portal names none. Throws what the request throws.
std::optional<JsonObject> activeIntent(VantriClient& client);

// Waits a number of seconds; returns at once (without throwing) when the task is cancelled.
using Sleep = std::function<void(std::chrono::seconds)>;
using Update = std::function<void(const JsonObject& intent)>;
// A Sleep on a clock, ending early on the current task's cancellation.
Sleep sleepOn(const Clock& clock);
// Creates the withdrawal (fast route, best-outcome when the fast one answers not ok or hands
// over) and follows the intent: `update` sees the created intent and every polled one; returns at
// a final status, after pollLimit polls, or on cancellation. When the creation's outcome is
// unknown (its answer lost or unreadable), the portal's active intent is read before anything is
// reported, and followed when there is one: a lost answer never leads to a second intent. Throws
// VantriDeposit::Failure ("Withdrawal error: …") only while creating.
JsonObject submit(VantriClient& client, double amount, const Sleep& sleep, const Update& update);

} // namespace kovra::VantriWithdrawCapital
