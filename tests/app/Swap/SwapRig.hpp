/*
 * Gives the swap tests a scripted host and the fixture that drives it. Test code sets the host's
 * public fields, the pages call the host, and its work runs on the global thread pool, where a
 * closed gate can hold a call. Fields shared with that work are guarded by one mutex and the
 * counters are atomic. The fixture moves the manual clock for timed steps, and settle() waits for
 * the pool and then runs the main thread's events. A job held at a gate must be let go before
 * settle() or the end of a test, because both wait until the pool is idle.
 */
#pragma once
// The swap pages' tests: a host of the tests' own whose engine answers from a script, counts its
// calls (and those in flight at once), can hold an answer until the test lets it go, and runs
// the quote's pause on a manual clock. Navigation is recorded.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <QThreadPool>

#include "EventuallyTrue.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"

#include "App/Notifier.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapRecords.hpp"
#include "Views/Swap/SwapHost.hpp"

// GoogleTest finds PrintTo by the argument's namespace, so it has to be declared where QString
// lives. The macros open Qt's namespace when Qt was built with one and are empty otherwise.
QT_BEGIN_NAMESPACE
// Failure messages show texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kovra::test {

// Holds the calls that pass it until opened.
class Gate {
public:
    // Affects only calls that reach pass() from now on; one that already went through is not held.
    void close()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Notified after the lock is released, so woken threads need not wait for it again, and to
        // all of them, since several pool threads can be held at the same gate.
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping and after each wake-up, so a gate opened
        // earlier lets the call straight through and a spurious wake-up does not. Passing does not
        // close the gate again.
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Open from the start, so a test that never touches a gate runs without being held.
    bool open_ = true;
};

inline SwapNetwork network(int64_t chainId, std::string name, std::string symbol, std::string rpc = "http://rpc.invalid")
{
    // Braced initialisers are evaluated from left to right, so the colour text is built from the
    // symbol before the last item moves it away.
    return SwapNetwork{chainId, "var(--chain-" + symbol + ")", std::nullopt, std::move(name), std::move(rpc), std::move(symbol)};
}

inline SwapToken token(std::string symbol, int64_t decimals = 18, std::string address = "", bool native = false,
                       std::string name = "")
{
    // The default name is made from the symbol before the symbol is moved, as in "LINK Token" for
    // LINK; reordering these items could leave an empty name.
    return SwapToken{decimals, native, std::nullopt, name.empty() ? symbol + " Token" : std::move(name), std::move(symbol),
                     std::move(address)};
}

inline int64_t ulvarChain() { return SwapConstants::ulvarChainId(); }

// The scripted host. Methods that pool jobs call wait at their gate first and take the mutex
// afterwards: waiting with the mutex held would block other calls and test code that needs the
// lock.
class FakeSwapHost final : public SwapHost {
public:
    FakeSwapHost() : timers_(clock) {}

    AuthSession::State state() const override { return authState; }
    void go(const QString& path, const QVariantMap& routeState) override
    {
        visited.push_back(path);
        lastState = routeState;
    }
    // Recorded in both lists, so visited holds every navigation in order and replaced only those
    // that took the current page's place.
    void replace(const QString& path, const QVariantMap& routeState) override
    {
        visited.push_back(path);
        replaced.push_back(path);
        lastState = routeState;
    }
    QVariantMap routeState() const override { return currentState; }
    QString publicKey() const override { return key; }
    bool inUse() const override { return active; }
    TimerSource& timers() const override { return timers_; }

    SwapSelection defaultSource() const override
    {
        return {network(1, "Ethereum", "ETH"), token("ETH", 18, "", true, "Ethereum Native")};
    }
    SwapSelection defaultDest() const override
    {
        return {network(ulvarChain(), "Ulvar", "ULVAR"), token("WUlvar", 18, "0x00000000000000000000000000000000000a11ce", false, "Wrapped Ulvar")};
    }
    std::vector<SwapNetwork> fallbackNetworks() const override
    {
        return {network(ulvarChain(), "Ulvar", "ULVAR"), network(1, "Ethereum", "ETH"), network(56, "BNB Chain", "BNB")};
    }
    // The order of the checks matters: a pair with the ulvarChain() id on one side is a wulvarSwap
    // even when the other chain is in the unsupported set. Otherwise 1 to 1 is same-chain and 1 to
    // 56 is cross-chain.
    SwapType swapType(int64_t from, int64_t to) const override
    {
        const bool fromUlvar = from == ulvarChain(), toUlvar = to == ulvarChain();
        if (fromUlvar && toUlvar) return SwapType::ulvarPyrinDex;
        if (fromUlvar != toUlvar) return SwapType::wulvarSwap;
        if (unsupported.count(from) || unsupported.count(to)) return SwapType::unsupported;
        return from == to ? SwapType::debridgeSameChain : SwapType::debridgeCrossChain;
    }
    void preloadChains() override { ++preloads; }
    std::string swapWallet(int64_t chainId) const override
    {
        // Counted before the lock and for each call, so a test can compare the number before and
        // after a press.
        ++walletReads;
        std::lock_guard lock(mutex);
        return chainId == ulvarChain() ? ulvarWallet : evmWallet;
    }

    std::vector<SwapNetwork> supportedNetworks() override
    {
        networkGate.pass();
        std::lock_guard lock(mutex);
        return networks;
    }
    std::vector<SwapToken> swapTokens(const SwapNetwork& network) override
    {
        tokenGate.pass();
        std::lock_guard lock(mutex);
        tokenRequests.push_back(network.chainId);
        // An unknown chain gets an empty list, since operator[] creates the entry.
        return tokens[network.chainId];
    }
    std::optional<std::string> balance(const SwapNetwork& network, const std::string& wallet, const SwapToken& token) override
    {
        const int now = ++inFlight;
        // Raises the recorded maximum without a lock. A failed exchange reloads seen, so a thread
        // with 2 that finds 3 already stored stops instead of lowering it.
        for (int seen = mostInFlight; now > seen && !mostInFlight.compare_exchange_weak(seen, now);) {}
        ++balanceCalls;
        balanceGate.pass();
        // Lowered only after the gate, so calls held there count as in flight together.
        --inFlight;
        std::lock_guard lock(mutex);
        balanceWallets.push_back(wallet);
        auto found = balances.find(std::to_string(network.chainId) + ":" + token.symbol);
        // A balance that was not scripted is "0", while an entry holding an empty optional is
        // passed on as no balance at all.
        return found == balances.end() ? std::optional<std::string>("0") : found->second;
    }
    double usdPrice(const std::string& symbol) override
    {
        ++priceCalls;
        std::lock_guard lock(mutex);
        auto found = prices.find(symbol);
        return found == prices.end() ? 0 : found->second;
    }
    SwapQuote quote(const SwapSelection&, const SwapSelection&, const std::string& tokenAmount, const std::string&) override
    {
        {
            std::lock_guard lock(mutex);
            // Noted before the gate, so a test can see which amount was asked for while the answer
            // is still held.
            quoteAmounts.push_back(tokenAmount);
        }
        quoteGate.pass();
        std::lock_guard lock(mutex);
        SwapQuote answer = quoteAnswer;
        // An output of "echo" is replaced by the requested amount, which lets a test tell which
        // request an answer belongs to.
        if (answer.output == "echo") answer.output = tokenAmount;
        return answer;
    }

    ReviewJob reviewJob(const SwapHandoff& execution) override
    {
        ++reviewJobs;
        // The job holds its own copy of the handoff but only a pointer to the host, so the host
        // has to outlive it; TearDown() waits for the pool for that reason.
        return [this, execution] {
            reviewGate.pass();
            std::lock_guard lock(mutex);
            reviewed.push_back(execution);
            if (!reviewError.empty()) throw SwapError(reviewError);
            return reviewAnswer;
        };
    }
    SwapJob swapJob(const SwapHandoff& execution) override
    {
        ++swapJobs;
        return [this, execution] {
            // Counted when the job starts and before the gate, so a held call already shows up
            // here, while swapJobs above counts the asking.
            ++engineCalls;
            executeGate.pass();
            std::lock_guard lock(mutex);
            if (!swapError.empty()) throw SwapError(swapError);
            // Runs with the mutex held, so a scripted answer must not call a host method that
            // locks it again. It is reached only when swapError is empty.
            return swapAnswer(execution);
        };
    }
    SwapStatusPoller::Sources statusSources() override
    {
        // Both status sources read the same script, so a test fills one list whichever kind of
        // swap is followed.
        return {[this](const std::optional<std::string>&, const std::optional<std::string>&) { return nextStatus(); },
                [this](const std::string&) { return nextStatus(); }};
    }
    const Clock& pollClock() const override { return statusClock; }
    void settleSwap(const std::string& id, bool confirmed) override
    {
        settled.push_back((confirmed ? "confirmed:" : "failed:") + id);
    }
    std::shared_ptr<void> watchPendingSwaps() override
    {
        ++pendingWatches;
        // A non-null handle that does nothing; the test looks only at how often a watch was asked
        // for.
        return std::make_shared<int>(0);
    }
    std::string explorerTxURL(int64_t chainId) const override
    {
        auto found = explorers.find(chainId);
        return found == explorers.end() ? std::string() : found->second;
    }
    void notify(const QString& title, const QString& body) override
    {
        notices.push_back(title + "|" + body);
        // A real notifier is shown the same text as well, but only when a test has supplied one.
        if (notifier) notifier->show(title, body, false, false);
    }
    void openLink(const QString& url) override { opened.push_back(url); }
    void raiseAlert(const QString& title, const QString& message) override { alerts.push_back(title + "|" + message); }
    std::string historyAddress() const override
    {
        std::lock_guard lock(mutex);
        return historyWallet;
    }
    // A walk through the address's records in `histories`, else `historyRecords`, served as the
    // backend's pages (newest first), with `historyTotal` in place of the backend's count when given.
    std::shared_ptr<SwapHistoryPages> historyPages(const std::string& address, int64_t limit) override
    {
        auto remote = [this, address, limit](int64_t page) {
            historyGate.pass();
            std::lock_guard lock(mutex);
            historyRequests.push_back(address + ":" + std::to_string(page));
            JsonArray items;
            // Pages count from 1: with a limit of 10, page 2 starts at record 10, and page 3 of 25
            // records holds the last five.
            const auto start = static_cast<std::size_t>((page - 1) * limit);
            auto own = histories.find(address);
            const JsonArray& records = own == histories.end() ? historyRecords : own->second;
            for (std::size_t i = start; i < records.size() && items.size() < static_cast<std::size_t>(limit); ++i)
                items.push_back(records[i]);
            return Json::objectOf({{"data", Json::objectOf({{"items", Json(std::move(items))},
                                                            {"total", Json(historyTotal.value_or(
                                                                          static_cast<int64_t>(records.size())))}})}});
        };
        return std::make_shared<SwapHistoryPages>(std::move(remote), JsonArray{}, limit);
    }
    std::string chainName(int64_t chainId) const override
    {
        return chainId == 1 ? "Ethereum" : "Chain " + std::to_string(chainId);
    }

    // The next scripted status answer; past the script the last one is repeated.
    std::optional<Json> nextStatus()
    {
        statusGate.pass();
        std::lock_guard lock(mutex);
        ++statusCalls;
        // With neither a script nor an earlier answer this is empty, which a poller sees as a
        // request without an answer.
        if (statuses.empty()) return lastStatus;
        lastStatus = statuses.front();
        statuses.erase(statuses.begin());
        return lastStatus;
    }

    void setActive(bool value)
    {
        active = value;
        // The signal goes out after the value is stored, so a slot that asks inUse() gets the new
        // state.
        emit activityChanged();
    }
    std::vector<std::string> quotes() const
    {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock, because a pool thread may be adding to the list.
        return quoteAmounts;
    }

    mutable std::mutex mutex;
    // Has to stay declared before timers_, which is constructed from it; members are initialised
    // in the order of their declaration.
    ManualClock clock;
    AuthSession::State authState = AuthSession::State::unlocked;
    std::vector<QString> visited;
    QVariantMap lastState;
    QString key = QStringLiteral("0x71C7656EC7ab88b098defB751B7401B5f6d8976F");
    bool active = true;
    std::set<int64_t> unsupported;
    std::string evmWallet = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
    std::string ulvarWallet = "0x2B5AD5c4795c026514f8317c7a215E218DcCD6cF";
    std::vector<SwapNetwork> networks;
    std::map<int64_t, std::vector<SwapToken>> tokens;
    std::map<std::string, std::optional<std::string>> balances; // "chainId:SYMBOL"
    std::map<std::string, double> prices;
    SwapQuote quoteAnswer;
    std::vector<std::string> quoteAmounts;
    std::vector<int64_t> tokenRequests;
    std::vector<std::string> balanceWallets;
    Gate networkGate, tokenGate, balanceGate, quoteGate, executeGate, statusGate;
    QVariantMap currentState;
    std::vector<QString> replaced;
    std::function<SwapSubmitted(const SwapHandoff&)> swapAnswer;
    // The engine's review: what it says the swap will sign.
    SwapReview reviewAnswer{1, "0x663DC15D3C1aC63ff12E45Ab68FeA3F0a883C251", "", "", "", "1500000000000000000",
                            "420000000000000", ""};
    // When not empty, the review job throws this text as a SwapError instead of returning
    // reviewAnswer.
    std::string reviewError;
    std::vector<SwapHandoff> reviewed;
    Gate reviewGate;
    std::string swapError;
    std::vector<std::optional<Json>> statuses;
    std::optional<Json> lastStatus;
    ManualClock statusClock;
    std::vector<std::string> settled;
    int pendingWatches = 0;
    std::map<int64_t, std::string> explorers{{1, "https://etherscan.io/tx/"}};
    std::vector<QString> notices;
    Notifier* notifier = nullptr; // a real one, when a test gives it
    std::vector<QString> opened;
    std::vector<QString> alerts;
    std::string historyWallet = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
    JsonArray historyRecords;
    std::map<std::string, JsonArray> histories;
    std::optional<int64_t> historyTotal;
    std::vector<std::string> historyRequests;
    Gate historyGate;
    // Atomic because pool jobs raise some of these outside the mutex while the test reads them
    // from the main thread.
    std::atomic<int> swapJobs{0}, engineCalls{0}, statusCalls{0}, reviewJobs{0};
    mutable std::atomic<int> walletReads{0}; // asks for the signing account (a storage read in the application)
    std::atomic<int> preloads{0}, balanceCalls{0}, priceCalls{0}, inFlight{0}, mostInFlight{0};

private:
    // Mutable because timers() is const in the interface and still hands out a source that can be
    // changed.
    mutable ManualTimers timers_;
};

class SwapRig : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The settings are pointed at the bundle file once for the suite, before any test builds a
        // host or a page.
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    }
    void SetUp() override { qtApp(); }
    // Lets every held call go and waits for the pool's work, which uses the host.
    void TearDown() override
    {
        // The gates are opened before the wait below, because a job still held at one would keep
        // its pool thread busy and the wait would not return.
        for (Gate* gate : {&host.networkGate, &host.tokenGate, &host.balanceGate, &host.quoteGate, &host.executeGate,
                           &host.statusGate, &host.historyGate})
            gate->open();
        QThreadPool::globalInstance()->waitForDone();
    }
    // Moves the manual clock (the quote's pause) and lets the answers reach the main thread.
    void advance(std::chrono::milliseconds step)
    {
        // The cast holds because the fake host's timers() returns its own ManualTimers; the
        // interface offers no way to move time.
        static_cast<ManualTimers&>(host.timers()).advance(step);
    }
    // Waits for the pool first, so the results are already posted when the events run. The second
    // pass picks up events that handlers posted during the first.
    void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    FakeSwapHost host;
};

} // namespace kovra::test
