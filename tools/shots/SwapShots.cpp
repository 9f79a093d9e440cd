#include "SwapShots.hpp"

#include <condition_variable>
#include <mutex>

#include <QLineEdit>

#include "App/AppModel.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Snapshot.hpp"
#include "Views/Swap/AppSwapHost.hpp"
#include "Views/Swap/SwapPickerModel.hpp"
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
    std::string swapWallet(int64_t chainId) const override { return noWallet ? std::string() : app_.swapWallet(chainId); }
    std::vector<SwapNetwork> supportedNetworks() override
    {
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
    SwapJob swapJob(const SwapExecution& execution) override { return job ? job : app_.swapJob(execution); }
    SwapStatusPoller::Sources statusSources() override { return sources ? *sources : app_.statusSources(); }
    void settleSwap(const std::string&, bool) override {}
    std::string explorerTxURL(int64_t chainId) const override { return app_.explorerTxURL(chainId); }
    void notify(const QString&, const QString&) override {}
    void openLink(const QString&) override {}

    // Holds the network and token lists back until released (the picker's loading picture).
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
        released_.notify_all();
    }

    bool noWallet = false;
    QVariantMap shownState;
    // A swap of the picture's own in place of the engine's (nothing is signed for a picture).
    SwapJob job;
    std::optional<SwapStatusPoller::Sources> sources;

private:
    void waitForCatalogue()
    {
        std::unique_lock lock(mutex_);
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

} // namespace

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
        settled([&] { return !m.loadingSrc() && !m.loadingDest() && m.srcPrice() > 0; });
        return std::pair{std::move(window), view};
    };
    auto type = [&](SwapView* view, const QString& amount) {
        view->amountField()->setText(amount);
        view->model().setAmount(amount);
    };
    auto quoted = [&](SwapView* view) {
        SwapViewModel& m = view->model();
        settled([&] { return m.quoteLoading(); });
        settled([&] { return !m.quoteLoading(); });
    };

    {
        auto [window, view] = form();
        save(*window, "swap-form-empty");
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
        tools.settle(300);
        save(*window, "swap-form-no-wallet");
        host.noWallet = false;
    }
    {
        auto [window, view] = form();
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
    Snapshot::setSnapshot(false);
    Motion::setAnimated(true);
    return ok;
}

} // namespace kovra::shots
