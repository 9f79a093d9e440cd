// The swap history page over a backend of 1,100 swaps (the stand-in's history route in this
// process, the real engine, the real widgets offscreen): one "Load More" step at page 2 and at
// page 50, from the click until the new cards are laid out, and the whole walk from the first
// page to page 50. A step asks for one remote page and adds its cards to those drawn, so a step
// costs the same at any page and the walk grows with the pages.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QVBoxLayout>

#include <httplib.h>

#include "BenchRow.hpp"
#include "OffscreenApp.hpp"

#include "Encoding/ISO8601.hpp"
#include "Kit/Button.hpp"
#include "Router.hpp"
#include "Seed.hpp"
#include "Settings/BundleSettings.hpp"
#include "State.hpp"
#include "Swap/SwapService.hpp"
#include "Views/Swap/SwapHistoryModel.hpp"
#include "Views/Swap/SwapHistoryView.hpp"
#include "Views/Swap/SwapHost.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

constexpr int backendSwaps = 1'100;
constexpr const char* wallet = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";

// The seed's history replaced by `backendSwaps` swaps of the wallet, an hour apart, on two chains.
standin::Seed seed()
{
    standin::Seed seed = standin::Seed::load(KOVRA_STANDIN_SEED);
    JsonArray rows;
    // The backend lists its rows last first: the oldest come first.
    for (int i = backendSwaps - 1; i >= 0; --i) {
        const std::string n = std::to_string(i);
        const std::string hash = "0x" + std::string(64 - n.size(), 'a') + n;
        rows.push_back(Json::objectOf({{"Id", Json(i + 1)},
                                       {"OrderId", Json("0x" + std::string(64 - n.size(), 'b') + n)},
                                       {"TxHash", Json(hash)},
                                       {"SrcChainId", Json(1)},
                                       {"DstChainId", Json(i % 3 ? 56 : 1)},
                                       {"SrcTokenSymbol", Json("ETH")},
                                       {"DstTokenSymbol", Json(i % 3 ? "USDT" : "USDC")},
                                       {"SrcAmount", Json("0.25")},
                                       {"DstEstimatedAmount", Json("812.5")},
                                       {"SourceAddress", Json(wallet)},
                                       {"Status", Json(i % 7 ? 1 : 0)},
                                       {"FulfilledTxHash", i % 7 ? Json(hash) : Json()},
                                       {"CreatedAgo", Json(int64_t{3'600} * i + 60)}}));
    }
    seed.swapBackend.history = std::move(rows);
    return seed;
}

// The maker's service of the stand-in, on a loopback port of this process.
class Backend {
public:
    Backend() : state_(seed(), Clock::system())
    {
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1'000'000);
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            standin::answer(standin::RouteSet::standard(), state_, "maker", request, response);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        require(port_ > 0, "no loopback port for the stand-in");
        state_.setOrigin("maker", url());
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Backend()
    {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    standin::State state_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// The swap screens' host with the engine's history and chain names; the rest does nothing.
class HistoryHost final : public SwapHost {
public:
    explicit HistoryHost(std::shared_ptr<SwapService> swap) : swap_(std::move(swap)) {}

    AuthSession::State state() const override { return AuthSession::State::unlocked; }
    void go(const QString&, const QVariantMap&) override {}
    void replace(const QString&, const QVariantMap&) override {}
    QVariantMap routeState() const override { return {}; }
    QString publicKey() const override { return QString::fromLatin1(wallet); }
    bool inUse() const override { return true; }
    SwapSelection defaultSource() const override { return {}; }
    SwapSelection defaultDest() const override { return {}; }
    std::vector<SwapNetwork> fallbackNetworks() const override { return {}; }
    SwapType swapType(int64_t, int64_t) const override { return SwapType::unsupported; }
    void preloadChains() override {}
    std::string swapWallet(int64_t) const override { return wallet; }
    std::vector<SwapNetwork> supportedNetworks() override { return {}; }
    std::vector<SwapToken> swapTokens(const SwapNetwork&) override { return {}; }
    std::optional<std::string> balance(const SwapNetwork&, const std::string&, const SwapToken&) override { return {}; }
    double usdPrice(const std::string&) override { return 0; }
    SwapQuote quote(const SwapSelection&, const SwapSelection&, const std::string&, const std::string&) override
    {
        return {};
    }
    ReviewJob reviewJob(const SwapHandoff&) override { return {}; }
    SwapJob swapJob(const SwapHandoff&) override { return {}; }
    SwapStatusPoller::Sources statusSources() override { return {}; }
    void settleSwap(const std::string&, bool) override {}
    std::string explorerTxURL(int64_t chainId) const override { return swap_->catalogue().explorerTxURLSync(chainId); }
    void notify(const QString&, const QString&) override {}
    void openLink(const QString&) override {}
    void raiseAlert(const QString&, const QString&) override {}
    std::string historyAddress() const override { return wallet; }
    std::shared_ptr<SwapHistoryPages> historyPages(const std::string& address, int64_t limit) override
    {
        return swap_->history().pages(address, limit);
    }
    std::string chainName(int64_t chainId) const override { return swap_->catalogue().chainNameSync(chainId); }

private:
    std::shared_ptr<SwapService> swap_;
};

struct Engine {
    Engine()
    {
        // The fallback explorers of the cards come from the bundle settings.
        if (!std::getenv("KOVRA_BUNDLE_SETTINGS")) {
            ::setenv("KOVRA_BUNDLE_SETTINGS", KOVRA_BENCH_DIR "/../config/bundle.json", 1);
            BundleSettings::reload();
        }
    }
    Backend backend;
    std::shared_ptr<SwapService> swap = [this] {
        SwapEndpoints endpoints{backend.url(), {}};
        endpoints.debridge = "http://127.0.0.1:9"; // never asked: the chain names are the cache's
        return std::make_shared<SwapService>(endpoints, nullptr, std::make_shared<URLSession>());
    }();
    HistoryHost host{swap};
};

// Runs the event loop until `done`; false after 60 s.
template <typename Condition>
bool waitFor(Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The page in a window of its own, shown, with the first page drawn.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SwapHistoryView* view = nullptr;

    explicit Page(Engine& engine)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        view = new SwapHistoryView(new SwapHistoryModel(engine.host), window.get());
        column->addWidget(view);
        window->resize(1100, 860);
        window->show();
        require(waitFor([&] { return !view->model().loading(); }), "the first page did not come");
        laidOut();
    }
    // "Load More" clicked and its cards laid out.
    void step()
    {
        const int64_t next = view->model().page() + 1;
        auto* more = view->findChild<Button*>(QStringLiteral("loadMore"));
        require(more != nullptr, "no Load More at page " + std::to_string(next - 1));
        more->click();
        require(waitFor([&] { return view->model().page() == next; }), "the step did not end");
        laidOut();
    }
    static void laidOut()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
};

Engine& engine()
{
    return widgetFixture<Engine>();
}

// Milliseconds of the step that brings page `page`, on a page walked to the one before it.
Side stepAt(int64_t page)
{
    return [page](std::size_t) {
        Page shown(engine());
        while (shown.view->model().page() + 1 < page) shown.step();
        const auto start = std::chrono::steady_clock::now();
        shown.step();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
}

// Seconds from opening the page to page 50 shown.
double walk(std::size_t)
{
    const auto start = std::chrono::steady_clock::now();
    Page shown(engine());
    while (shown.view->model().page() < 50) shown.step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const Rows rows{
    {.name = "swap history: Load More step at page 2", .ours = stepAt(2), .target = Target::oursAtMost(50, "≤ 50 ms"),
     .unit = "ms", .maxRounds = 5},
    {.name = "swap history: Load More step at page 50", .ours = stepAt(50), .target = Target::oursAtMost(50, "≤ 50 ms"),
     .unit = "ms", .maxRounds = 5},
    {.name = "swap history: open and walk to page 50", .ours = walk, .target = Target::oursAtMost(2.5, "≤ 2.5 s"),
     .unit = "s", .maxRounds = 3},
};

} // namespace
