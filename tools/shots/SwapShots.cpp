/*
 * Saves pictures of the swap form, its token picker, the history and the confirmation, processing
 * and success pages. renderSwap wraps the application's host in a ShotHost and the views get their
 * data through it; its fields and its catalogue gate are changed between pictures to force a
 * state. The form's pictures run first, then the history, then the after-swap pages, which take
 * ready-made swaps through the route state. The host is shared, so what one picture sets has to be
 * undone or replaced for the next. Busy states are grabbed without settling, since settling waits
 * for the very work being held.
 */
#include "SwapShots.hpp"

#include <condition_variable>
#include <future>
#include <mutex>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "App/AppModel.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Snapshot.hpp"
#include "Views/Swap/AppSwapHost.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapRunner.hpp"
#include "Views/Swap/SwapConfirmModel.hpp"
#include "Views/Swap/SwapConfirmView.hpp"
#include "Views/Swap/SwapHistoryModel.hpp"
#include "Views/Swap/SwapHistoryView.hpp"
#include "Views/Swap/SwapPickerModel.hpp"
#include "Views/Swap/SwapProcessingModel.hpp"
#include "Views/Swap/SwapProcessingView.hpp"
#include "Views/Swap/SwapSuccessModel.hpp"
#include "Views/Swap/SwapSuccessView.hpp"
#include "Views/Swap/SwapPickerView.hpp"
#include "Views/Swap/SwapView.hpp"
#include "Views/Swap/SwapViewModel.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

// The application's swap host, in use whatever the offscreen platform says of the window, with
// the accounts taken away or the catalogue held back where a picture asks for it.
class ShotHost final : public SwapHost {
public:
    explicit ShotHost(SwapHost& app) : app_(app) {}

    AuthSession::State state() const override { return app_.state(); }
    // Navigation is swallowed here, so a page that wants to move on stays in its window; what a
    // route would have handed it comes from `shownState` instead.
    void go(const QString&, const QVariantMap&) override {}
    void replace(const QString&, const QVariantMap&) override {}
    QVariantMap routeState() const override { return shownState; }
    QString publicKey() const override { return app_.publicKey(); }
    bool inUse() const override { return true; }
    SwapSelection defaultSource() const override { return app_.defaultSource(); }
    SwapSelection defaultDest() const override { return app_.defaultDest(); }
    std::vector<SwapNetwork> fallbackNetworks() const override { return app_.fallbackNetworks(); }
    SwapType swapType(int64_t from, int64_t to) const override { return app_.swapType(from, to); }
    void preloadChains() override { app_.preloadChains(); }
    // With `noWallet` set, this and `historyAddress()` give an empty address while the rest of the
    // host still answers, so only the account is missing.
    std::string swapWallet(int64_t chainId) const override { return noWallet ? std::string() : app_.swapWallet(chainId); }
    std::vector<SwapNetwork> supportedNetworks() override
    {
        // Blocks the calling thread while the catalogue is held. The thread that will release it
        // must not come through here in the meantime, or it would wait for itself.
        waitForCatalogue();
        return app_.supportedNetworks();
    }
    std::vector<SwapToken> swapTokens(const SwapNetwork& network) override
    {
        waitForCatalogue();
        return app_.swapTokens(network);
    }
    std::optional<std::string> balance(const SwapNetwork& network, const std::string& wallet, const SwapToken& token) override
    {
        return app_.balance(network, wallet, token);
    }
    double usdPrice(const std::string& symbol) override { return app_.usdPrice(symbol); }
    SwapQuote quote(const SwapSelection& source, const SwapSelection& dest, const std::string& amount,
                    const std::string& wallet) override
    {
        return app_.quote(source, dest, amount, wallet);
    }
    ReviewJob reviewJob(const SwapHandoff& execution) override
    {
        // The job carries its own copy of the review, so changing or resetting `review` for the
        // next picture does not reach a job already handed out.
        return review ? ReviewJob([answer = *review] { return answer; }) : app_.reviewJob(execution);
    }
    // An empty `job` falls back to the application's real one, so a picture that runs a swap has
    // to set it first.
    SwapJob swapJob(const SwapHandoff& execution) override { return job ? job : app_.swapJob(execution); }
    SwapStatusPoller::Sources statusSources() override { return sources ? *sources : app_.statusSources(); }
    void settleSwap(const std::string&, bool) override {}
    std::string explorerTxURL(int64_t chainId) const override { return app_.explorerTxURL(chainId); }
    void notify(const QString&, const QString&) override {}
    void openLink(const QString&) override {}
    void raiseAlert(const QString&, const QString&) override {}
    std::string historyAddress() const override { return noWallet ? std::string() : app_.historyAddress(); }
    std::shared_ptr<SwapHistoryPages> historyPages(const std::string& address, int64_t limit) override
    {
        waitForCatalogue();
        return app_.historyPages(address, limit);
    }
    std::string chainName(int64_t chainId) const override { return app_.chainName(chainId); }

    // Holds the network and token lists and the history back until released (the loading pictures).
    void holdCatalogue()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void releaseCatalogue()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // All waiters are woken, as several workers can be held at once (networks, tokens,
        // history); the lock is dropped first so that they can take it straight away.
        released_.notify_all();
    }

    // Unlike the gate below, these fields have no lock, so set them before building the page that
    // reads them.
    bool noWallet = false;
    QVariantMap shownState;
    // A swap of the picture's own in place of the engine's (nothing is signed for a picture).
    SwapJob job;
    std::optional<SwapReview> review; // the engine's review of the pictures' swaps, in place of asking it
    std::optional<SwapStatusPoller::Sources> sources;

private:
    void waitForCatalogue()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and lets the call straight through when nothing
        // is held.
        released_.wait(lock, [this] { return !held_; });
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    SwapHost& app_;
};

// The next answer of a maker route replaced through the stand-in's control service.
Json makerFault(const std::string& path, int status, const std::string& body, int delayMs = 0)
{
    return Json::objectOf({{"service", "maker"}, {"method", "POST"}, {"path", path}, {"status", status}, {"body", body},
                           {"delay_ms", delayMs}, {"count", 1}});
}

constexpr const char* quotePath = "/api/v2/wulvar-swap/ulvar_generateQuote";

// The swaps of the after-swap pictures: the stand-in's seeded sides, ids and hashes of their own.
SwapHandoff shotExecution(SwapHost& host, bool nativeSource, int serial)
{
    SwapHandoff e;
    e.source = host.defaultSource();
    if (!nativeSource)
        e.source.token = SwapToken{6, false, std::nullopt, "USD Coin", "USDC", "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"};
    e.dest = host.defaultDest();
    // The figures agree with one another: 18437.9 at 0.0421 dollars, the rate in the limit
    // picture's quote, is 776.24, and both 0.25 of the coin at 3122 dollars and 780.5 USDC at one
    // dollar come to the 780.5 put in.
    e.quote.output = "18437.900000";
    e.quote.outputUsd = 776.24;
    e.quote.feeUsd = 3.9;
    e.quote.estTime = 45;
    e.inputUsdValue = 780.5;
    e.swapType = SwapType::wulvarSwap;
    e.tokenAmount = nativeSource ? "0.25" : "780.5";
    e.walletAddress = host.swapWallet(e.source.network.chainId);
    // `serial` is one digit, 1 to 9 here, and fills the id's last place, so ids differ but keep
    // their length; swaps derived through `into()` keep the id of the one they came from.
    e.executionId = "5a0c0000-0000-4000-8000-00000000000" + std::to_string(serial);
    return e;
}

// The engine's built-in network of that chain; when it has none, one of that id, name and coin.
SwapNetwork networkOf(SwapHost& host, int64_t chainId, const char* name, const char* coin)
{
    for (const SwapNetwork& network : host.fallbackNetworks())
        if (network.chainId == chainId) return network;
    return SwapNetwork{chainId, "", std::nullopt, name, "", coin};
}

// The picture's swap with another destination, quoted at `output` of its token.
SwapHandoff into(SwapHandoff e, SwapSelection dest, std::string output)
{
    // Works on its own copy of the swap. The dollar figures and the swap type are left as they
    // were, so the new output has to be worth 776.24 dollars too, and a caller going through the
    // bridge sets the type itself.
    e.dest = std::move(dest);
    e.quote.output = std::move(output);
    return e;
}

// The submitted swap as the run hands it on.
SwapSubmitted shotSubmitted(const SwapHandoff& e, SwapType type, std::optional<std::string> orderId)
{
    SwapExecution::Result result;
    result.hash = "0x9f3c2a7be41d05c8e6f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7";
    result.orderId = std::move(orderId);
    result.swapType = type;
    return SwapRunner::submitted(e, result);
}

SwapStatusPoller::Sources answering(Json answer)
{
    // The generic lambda accepts whatever arguments a status source is called with and ignores
    // them, so one reply fills both places in Sources and each poll gets the same answer.
    auto reply = [answer](auto&&...) { return std::optional<Json>(answer); };
    return {reply, reply};
}

} // namespace

// The processing, success and confirmation pages over the host's swaps of the pictures' own:
// nothing is signed for a picture.
bool renderAfterSwap(ShotHost& host, const QString& folder, const LocalTools& tools)
{
    bool ok = true;
    std::promise<void> release;
    // A held job keeps its page in the running state until `release` is set at the end. Nothing in
    // this function may settle while one is waiting: a wait for the pool to finish, as in
    // `settle()`, would not return, which is why the pictures here use timed waits and `saveNow`.
    std::shared_future<void> released = release.get_future().share();
    // Each job owns a copy of the shared future and of its answer, so it can outlast the page and
    // this call's arguments.
    auto held = [released](SwapSubmitted answer) {
        return [released, answer] {
            released.wait();
            return answer;
        };
    };
    auto page = [&](QWidget* view, const char* name, int waitMs) {
        auto window = windowOf(760, 900);
        window->layout()->addWidget(view);
        window->show();
        tools.waitFor([] { return false; }, waitMs);
        ok &= saveNow(*window, folder + "/" + name + ".png");
    };
    auto processing = [&](const QVariantMap& state, const char* name, int waitMs) {
        host.shownState = state;
        page(new SwapProcessingView(new SwapProcessingModel(host)), name, waitMs);
    };
    auto success = [&](const QVariantMap& state, const char* name) {
        host.shownState = state;
        page(new SwapSuccessView(new SwapSuccessModel(host)), name, 300);
    };
    auto confirm = [&](const QVariantMap& state, const char* name, const std::function<void(SwapConfirmView&)>& act) {
        host.shownState = state;
        auto window = windowOf(760, 900);
        auto* view = new SwapConfirmView(new SwapConfirmModel(host));
        window->layout()->addWidget(view);
        window->show();
        // The engine's review arrives on the pool before the button takes a press.
        tools.waitFor([view] { return !view->model().reviewing(); }, 2000);
        // Comes after the wait for the review; the 700 ms that follow let the outcome, such as a
        // thrown error, get back to the page.
        if (act) act(*view);
        tools.waitFor([] { return false; }, 700);
        ok &= saveNow(*window, folder + "/" + name + ".png");
    };
    const QString executionKey = SwapHost::executionKey(), submittedKey = SwapHost::submittedKey();
    auto execution = [&](const SwapHandoff& e) { return QVariantMap{{executionKey, QVariant::fromValue(e)}}; };
    auto submitted = [&](const SwapSubmitted& s) { return QVariantMap{{submittedKey, QVariant::fromValue(s)}}; };

    processing({}, "swap-processing-empty", 200);
    const SwapHandoff native = shotExecution(host, true, 1);
    // The token picture below uses this job too: it does not answer while its page stands, so the
    // swap inside does not show.
    host.job = held(shotSubmitted(native, SwapType::wulvarSwap, std::nullopt));
    processing(execution(native), "swap-processing-native", 900);
    const SwapHandoff token = shotExecution(host, false, 2);
    processing(execution(token), "swap-processing-token", 2300);
    // Throws as soon as it is run, so the page meets a failure that carries the engine's own
    // low-balance text.
    host.job = [] () -> SwapSubmitted { throw SwapError(std::string(SwapExecution::lowBalance)); };
    processing(execution(shotExecution(host, true, 3)), "swap-processing-failed", 500);

    // Each picture's swap is one the form could have quoted: ETH into USDT on BNB Chain through the
    // bridge, ETH into USDT on Ethereum, and WUlvar out of the Ulvar chain into BNB, paid out on BNB Chain.
    const SwapNetwork bsc = networkOf(host, 56, "BNB Chain", "BNB");
    const SwapSelection usdtOnBsc{bsc, SwapToken{18, false, std::nullopt, "Tether USD", "USDT", "0x55d398326f99059ff775485246999027b3197955"}};
    SwapHandoff cross = into(shotExecution(host, true, 4), usdtOnBsc, "776.240000");
    cross.swapType = SwapType::debridgeCrossChain;
    const SwapHandoff onEthereum = into(
        cross,
        {host.defaultSource().network, SwapToken{6, false, std::nullopt, "Tether USD", "USDT", "0xdac17f958d2ee523a2206206994597c13d831ec7"}},
        "776.240000");
    SwapHandoff outOfUlvar = into(shotExecution(host, true, 9), {bsc, SwapToken{18, true, std::nullopt, "BNB", "BNB", ""}}, "1.252000");
    // The swap is turned round after being built: the old destination becomes the source and sells
    // the 18437.9 it received in the other pictures. The wallet is looked up again after that,
    // since `shotExecution` took it for the first source's chain. 1.252 BNB at 620 dollars gives
    // the same 776.24.
    outOfUlvar.source = host.defaultDest();
    outOfUlvar.tokenAmount = "18437.9";
    outOfUlvar.walletAddress = host.swapWallet(outOfUlvar.source.network.chainId);
    host.sources = answering(Json::objectOf({{"status", Json("Created")}}));
    processing(submitted(shotSubmitted(cross, SwapType::debridgeCrossChain, std::string("0x7c1e9a52d0b3f4a6"))),
               "swap-processing-debridge", 600);
    host.sources = answering(Json::objectOf({{"swapStatus", Json("PROCESSING")}, {"swapProvider", Json("bsc_direct")},
                                             {"payoutTxHash", Json("0x41d7f0e2a9c8b6d4e2f0a1b3c5d7e9f1a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d0")}}));
    processing(submitted(shotSubmitted(outOfUlvar, SwapType::wulvarSwap, std::string("0x2b6d8e"))),
               "swap-processing-wulvar-payout", 600);
    SwapSubmitted pending = shotSubmitted(onEthereum, SwapType::debridgeSameChain, std::nullopt);
    pending.pending = true;
    processing(submitted(pending), "swap-processing-pending", 300);
    // An order whose id is not known yet: nothing is followed here, the swap is still checked.
    processing(submitted(shotSubmitted(cross, SwapType::debridgeCrossChain, std::nullopt)), "swap-processing-still-checking",
               300);
    host.sources = answering(Json::objectOf({{"status", Json("OrderCancelled")}}));
    processing(submitted(shotSubmitted(cross, SwapType::debridgeCrossChain, std::string("0x7c1e9a52d0b3f4a6"))),
               "swap-processing-cancelled", 600);
    // From here on status questions go to the application's sources again; the success pages get
    // their hashes from the submission itself.
    host.sources.reset();

    success(submitted(shotSubmitted(onEthereum, SwapType::debridgeSameChain, std::nullopt)), "swap-success-same-chain");
    SwapSubmitted fulfilled = shotSubmitted(cross, SwapType::debridgeCrossChain, std::string("0x7c1e9a52d0b3f4a6"));
    fulfilled.fulfilledTxHash = "0x0d4c3b2a19f8e7d6c5b4a3928170f6e5d4c3b2a19f8e7d6c5b4a3928170f6e5d";
    success(submitted(fulfilled), "swap-success-fulfilled");
    SwapSubmitted payout = shotSubmitted(outOfUlvar, SwapType::wulvarSwap, std::string("0x2b6d8e"));
    payout.payoutTxHash = "0x41d7f0e2a9c8b6d4e2f0a1b3c5d7e9f1a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d0";
    success(submitted(payout), "swap-success-payout-bnb");
    success({}, "swap-success-empty");

    const std::string deposit = "0x3f8C9e2B7a41D05c6E1b92F4a7D3c8E5b1A06d2F";
    const std::string contract = "0x9A4dC61E3b7F02a8D5c94E1f6B3a27C0d8E5f4B1";
    // In the coin's smallest unit: 250000000000000000 is the 0.25 of `shotExecution` at 18
    // decimals, and 21000000000000 is 0.000021 of it.
    host.review = SwapReview{1, deposit, "", "", "", "250000000000000000", "21000000000000", ""};
    SwapHandoff fees = shotExecution(host, true, 5);
    fees.quote.wulvar = WUlvarQuote{};
    fees.quote.wulvar->quoteId = "q-shot";
    // The two parts, 0.42 and 2.43, make 2.85 of the 3.9 total, so 1.05 is left that no entry
    // names; the total equals the quote's `feeUsd`.
    fees.quote.wulvar->feeDetails = std::map<std::string, double>{{"gasCostInUsd", 0.42}, {"lpFeeUsd", 2.43}, {"totalFeeInUsd", 3.9}};
    confirm(execution(fees), "swap-confirm-wulvar-fees", {});
    SwapHandoff fee = into(shotExecution(host, true, 6), usdtOnBsc, "776.240000");
    fee.swapType = SwapType::debridgeCrossChain;
    // This is 0.251 of the coin, 0.001 more than the 0.25 being sold, so the amount sent and the
    // amount swapped differ in this picture.
    host.review = SwapReview{1, contract, "", "", "", "251000000000000000", "412380000000000", ""};
    confirm(execution(fee), "swap-confirm-fee", {});
    SwapHandoff sold = shotExecution(host, false, 8);
    sold.swapType = SwapType::debridgeSameChain;
    // A token is sold here, so no coin goes along with it ("0"); 780500000 at USDC's 6 decimals is
    // the 780.5 of the swap.
    host.review = SwapReview{1, contract, "", contract, "780500000", "0", "", "96210000000000"};
    confirm(execution(sold), "swap-confirm-approval", {});
    host.review = SwapReview{1, contract, "", "", "", "251000000000000000", "412380000000000", ""};
    host.job = held(shotSubmitted(fee, SwapType::debridgeCrossChain, std::nullopt));
    confirm(execution(fee), "swap-confirm-executing", [](SwapConfirmView& view) { view.model().confirm(); });
    // The review set for the previous picture stays in place, so the failure comes from the job,
    // after the confirmation.
    host.job = [] () -> SwapSubmitted { throw SwapError("Swap timed out after 60 seconds. Please try again."); };
    SwapHandoff failing = shotExecution(host, true, 7);
    failing.swapType = SwapType::debridgeCrossChain;
    confirm(execution(failing), "swap-confirm-error", [](SwapConfirmView& view) { view.model().confirm(); });
    confirm({}, "swap-confirm-missing", {});

    // The host goes back to the application's answers, then the held jobs are let go, so that
    // their threads are free and a later wait for the pool can end.
    host.job = nullptr;
    host.review.reset();
    host.shownState = {};
    release.set_value();
    return ok;
}

// The history page over the stand-in's seeded swaps of the local wallet: on its way, grouped by
// day, at the foot of the first page with "Load More", one fulfilled card, and without an EVM
// account.
bool renderHistory(ShotHost& host, const QString& folder, const LocalTools& tools)
{
    bool ok = true;
    auto show = [&] {
        auto window = windowOf(1100, 860);
        auto* view = new SwapHistoryView(new SwapHistoryModel(host));
        window->layout()->addWidget(view);
        window->show();
        return std::pair{std::move(window), view};
    };
    auto loaded = [&](SwapHistoryView* view) {
        tools.waitFor([&] { return !view->model().loading(); }, 20'000);
        tools.settle(300);
    };
    {
        // Held before the page is built, so that no answer can get in ahead of the loading
        // picture.
        host.holdCatalogue();
        auto [window, view] = show();
        tools.waitFor([] { return false; }, 200);
        ok &= saveNow(*window, folder + "/swap-history-loading.png");
        // Released before `loaded`, which settles and would otherwise wait for a worker that the
        // gate keeps back.
        host.releaseCatalogue();
        loaded(view);
        ok &= tools.save(*window, folder + "/swap-history-grouped.png");
        if (auto* scroll = view->findChild<QScrollArea*>()) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        tools.settle(200);
        ok &= tools.save(*window, folder + "/swap-history-load-more.png");
        GlassFrame* fulfilled = nullptr;
        const auto cards = view->findChildren<GlassFrame*>(QStringLiteral("swapCard"));
        // Cards and items are paired by position, the widgets being found in the order they were
        // added. A non-empty source line marks the fulfilled card; the size check covers a list
        // with fewer widgets than items.
        for (std::size_t i = 0; i < view->model().items().size() && !fulfilled; ++i)
            if (!view->model().card(i).sourceLine.empty() && static_cast<qsizetype>(i) < cards.size())
                fulfilled = cards[static_cast<qsizetype>(i)];
        ok &= fulfilled ? tools.save(*fulfilled, folder + "/swap-history-fulfilled-card.png")
                        : fail("no fulfilled swap in the history");
    }
    {
        host.noWallet = true;
        auto [window, view] = show();
        loaded(view);
        ok &= tools.save(*window, folder + "/swap-history-empty.png");
        host.noWallet = false;
    }
    return ok;
}

bool renderSwap(AppModel& model, const QString& folder, const LocalTools& tools)
{
    AppSwapHost app(model.parts());
    ShotHost host(app);
    Motion::setAnimated(false);
    Snapshot::setSnapshot(true);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    auto settled = [&](const std::function<bool()>& done) { return tools.waitFor(done, 20'000); };
    auto form = [&] {
        auto window = windowOf(1100, 860);
        auto* view = new SwapView(new SwapViewModel(host));
        window->layout()->addWidget(view);
        window->show();
        SwapViewModel& m = view->model();
        // The token lists can be in before the price is, so the price is awaited too; amounts in
        // dollars need it to be converted.
        settled([&] { return !m.loadingSrc() && !m.loadingDest() && m.srcPrice() > 0; });
        return std::pair{std::move(window), view};
    };
    auto type = [&](SwapView* view, const QString& amount) {
        // The field gets its text and the model its amount by separate calls, so a picture does
        // not depend on the field passing on text set from code.
        view->amountField()->setText(amount);
        view->model().setAmount(amount);
    };
    auto quoted = [&](SwapView* view) {
        SwapViewModel& m = view->model();
        // Two waits, because `quoteLoading()` may still be false right after typing: waiting only
        // for its end could pass at once and picture the old state.
        settled([&] { return m.quoteLoading(); });
        settled([&] { return !m.quoteLoading(); });
    };

    {
        auto [window, view] = form();
        save(*window, "swap-form-empty");
        // Delayed by 4 seconds so that the grab falls while the quote is on its way; the block
        // then waits it out, so that the next form starts with the fault used up.
        tools.control("faults", makerFault(quotePath, 200, "", 4000));
        type(view, QStringLiteral("0.25"));
        settled([&] { return view->model().quoteLoading(); });
        ok &= saveNow(*window, folder + "/swap-form-loading.png");
        settled([&] { return !view->model().quoteLoading(); });
    }
    {
        auto [window, view] = form();
        type(view, QStringLiteral("0.25"));
        quoted(view);
        save(*window, "swap-form-quote");
        view->model().toggleMode();
        quoted(view);
        save(*window, "swap-form-usd");
        // Back to coin mode first, so that 100000 is an amount of the coin and not of dollars.
        view->model().toggleMode();
        type(view, QStringLiteral("100000"));
        quoted(view);
        save(*window, "swap-form-insufficient");
    }
    {
        auto [window, view] = form();
        tools.control("faults", makerFault(quotePath, 400, R"({"status":"failure","message":"Pair not supported"})"));
        type(view, QStringLiteral("0.25"));
        quoted(view);
        save(*window, "swap-form-error");
    }
    {
        // The backend's answer over its limit, for an amount the local account holds.
        auto [window, view] = form();
        tools.control("faults", makerFault(quotePath, 200,
                                           R"({"status":"success","message":"","data":{"quoteId":"q-limit",)"
                                           R"("expectedOutput":{"amount":18437.9,"amountInUsd":776.24},)"
                                           R"("feeDetails":{"wulvarUsdRate":0.0421,"totalFeeInUsd":3.9},"isQuoteExceeded":true}})"));
        type(view, QStringLiteral("0.25"));
        quoted(view);
        save(*window, "swap-form-limit");
    }
    {
        host.noWallet = true;
        auto [window, view] = form();
        view->model().toggleMode();
        type(view, QStringLiteral("25"));
        // `settle` is used in place of `quoted`, so the picture does not count on a quote being
        // asked for without a wallet.
        tools.settle(300);
        save(*window, "swap-form-no-wallet");
        host.noWallet = false;
    }
    {
        auto [window, view] = form();
        // Held only now that the form has loaded; `form()` itself waits for the same lists and
        // would run to its time limit.
        host.holdCatalogue();
        view->model().openPicker(SwapViewModel::PickerSide::source);
        tools.waitFor([] { return false; }, 300);
        ok &= saveNow(*window, folder + "/swap-picker-loading.png");
        host.releaseCatalogue();
        auto* sheet = qobject_cast<SwapPickerView*>(ModalHost::of(view)->topContent());
        if (!sheet) {
            ok = fail("the swap picker did not open");
        } else {
            // The source side opens on the Ulvar network, whose only token is the other side's.
            SwapPickerModel& picker = sheet->model();
            settled([&] { return !picker.loadingNetworks() && !picker.loadingTokens(); });
            save(*window, "swap-picker-no-tokens");
            if (picker.networks().size() > 1) picker.selectNetwork(picker.networks()[1]);
            settled([&] { return !picker.loadingTokens() && !picker.balances().empty(); });
            save(*window, "swap-picker-tokens");
        }
    }
    ok &= renderHistory(host, folder, tools);
    ok &= renderAfterSwap(host, folder, tools);
    Snapshot::setSnapshot(false);
    Motion::setAnimated(true);
    return ok;
}

} // namespace kovra::shots
