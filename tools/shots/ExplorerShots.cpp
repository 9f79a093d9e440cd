#include "ExplorerShots.hpp"

#include <cmath>

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "Kit/Motion.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "ShotSteps.hpp"
#include "Views/Explorer/ExplorerKit.hpp"
#include "Views/Explorer/ExplorerView.hpp"
#include "Views/Portal/AppPortalHost.hpp"

namespace kovra::shots {
namespace {

const std::string explorerRoutes = "/api/explorer/";
const char* const seededHash = "0x7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c";
// The seed's wallet with three vaults (one held only through the portal's own record).
const char* const seededWallet = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
const char* const seededPool = "0x36696169c63e42cd08ce11f5deebbcebae652050";
const char* const poolWithoutHistory = "0x47a90a2d92a8367a91efa1906bfc8c1e05bf10c4";

// The next answer of an explorer route replaced through the stand-in's control service.
Json explorerFault(const std::string& path, int status, const std::string& body, int delayMs = 0)
{
    // The path is built from the explorer's own prefix, so "config" becomes
    // "/api/explorer/config"; portalFault would put it under "/api/v2/portal/". The count of 1
    // covers a single request, after which the route answers normally again.
    return Json::objectOf({{"service", "portal"}, {"method", "GET"}, {"path", explorerRoutes + path}, {"status", status},
                           {"body", body}, {"delay_ms", delayMs}, {"count", 1}});
}

// The application's portal host with a route of its own at "/explorer", so the pictures' top bar
// shows the explorer's tab while the window behind stays on another page (which would otherwise
// load the explorer too and take the stand-in's prepared answers).
class ExplorerRouteHost final : public PortalHost {
public:
    explicit ExplorerRouteHost(AppModel& model) : app_(model.parts())
    {
        // Pages connect to this host and not to app_, so the application's changes are passed on
        // here. Its pathChanged is left out on purpose: the path belongs to this class, and go()
        // emits the signal itself.
        connect(&app_, &PortalHost::stateChanged, this, &PortalHost::stateChanged);
        connect(&app_, &PortalHost::publicKeyChanged, this, &PortalHost::publicKeyChanged);
        connect(&app_, &PortalHost::announcementsOpenChanged, this, &PortalHost::announcementsOpenChanged);
    }
    AuthSession::State state() const override { return app_.state(); }
    // Splits at the first '#': "/explorer#pools" gives "/explorer" here and "#pools" from hash(),
    // while a path without '#' has an empty hash.
    QString basePath() const override { return path_.section(QLatin1Char('#'), 0, 0); }
    QString hash() const override { return path_.contains(QLatin1Char('#')) ? '#' + path_.section(QLatin1Char('#'), 1) : QString(); }
    // Only records the path and announces it. The flag and the map are ignored, since no history
    // is kept here, which is also why back() does nothing.
    void go(const QString& path, bool, const QVariantMap&) override
    {
        path_ = path;
        emit pathChanged();
    }
    void back() override {}
    bool announcementsOpen() const override { return app_.announcementsOpen(); }
    void setAnnouncementsOpen(bool open) override { app_.setAnnouncementsOpen(open); }
    void notify(const QString&, const QString&) override {}
    const std::optional<std::string>& publicKey() const override { return app_.publicKey(); }
    QString accountName() const override { return app_.accountName(); }
    // This is the application's own object, not a copy, so a wallet left in it by one picture
    // would still be there for later pages and for the application.
    Handoffs& handoffs() override { return app_.handoffs(); }
    std::shared_ptr<VantriClient> vantri() const override { return app_.vantri(); }
    std::shared_ptr<VantriPortal> portal() const override { return app_.portal(); }
    std::shared_ptr<const AccountsPort> accounts() const override { return app_.accounts(); }
    std::shared_ptr<const AccountSigner> signer() const override { return app_.signer(); }
    std::shared_ptr<AppStoreVantriSessions> portalSessions() const override { return app_.portalSessions(); }
    std::shared_ptr<VantriNewPosition::Store> deposits() const override { return app_.deposits(); }

private:
    AppPortalHost app_;
    QString path_ = QStringLiteral("/explorer");
};

// The page in a dark window of its own with a modal host, starting as it shows.
struct Page {
    std::unique_ptr<QWidget> window;
    // Owned by the window: adding it to the layout makes the window its parent, so it is valid for
    // as long as the Page lives.
    ExplorerView* view;

    Page(PortalHost& host, int height, ExplorerModel* model = nullptr) : window(windowOf(1280, height))
    {
        ExplorerView::Options options;
        options.snapshot = true;
        view = new ExplorerView(host, options, model);
        window->layout()->addWidget(view);
        window->show();
    }
    ExplorerModel& model() const { return view->model(); }
    // Waits for the start-up to end in whichever way it does: a refusal or a missing wallet also
    // leaves the loading state. The tabs and the overview load their own data, which the waits
    // below cover.
    bool started(const LocalTools& tools) const
    {
        return tools.waitFor([&] { return model().load() != ExplorerModel::Load::loading; }, 30'000);
    }
    // Both conditions are needed: a list that is already there says nothing about a reload under
    // way, and "not loading" alone could also hold before the first request has begun.
    bool portfolio(const LocalTools& tools) const
    {
        return tools.waitFor([&] { return model().portfolio().transactions().has_value() && !model().portfolio().loading(); }, 30'000);
    }
    bool pools(const LocalTools& tools) const
    {
        return tools.waitFor([&] { return model().pools().list().has_value() && !model().pools().loading(); }, 30'000);
    }
    bool overview(const LocalTools& tools) const
    {
        return tools.waitFor([&] { return model().overview().transactions().has_value() && !model().overview().loading(); }, 30'000);
    }
    // Typed into the field and submitted, as Return does.
    void type(const QString& text) const
    {
        // setText emits textChanged but not textEdited, so the model is given the value directly,
        // before returnPressed submits the search.
        view->searchField()->setText(text);
        model().setSearchValue(text);
        emit view->searchField()->returnPressed();
    }
};

QLabel* caption(const QString& text, QWidget* parent)
{
    return makeLabel(text.toUpper(), Theme::font(11, Theme::Weight::semibold), Theme::textSecondary(), parent);
}

} // namespace

// The Portfolio and Pools tabs: the wallet prompt, loading and failure, the seed wallet's vaults,
// a vault's detail, a position's detail, a second page of its history; the pool universe, sorted,
// a pool's detail with and without its history, and a failed list.
template <typename Save, typename Now>
bool renderExplorerTabs(ExplorerRouteHost& host, Save& save, Now& now, const LocalTools& tools)
{
    // Call it before the Page is built, so that the view finds both the wallet and the tab as it
    // starts. An empty wallet leads to the prompt for one.
    auto onTab = [&](const char* route, const QString& wallet) {
        host.handoffs().explorerWallet = wallet;
        host.go(QString::fromLatin1(route), false, {});
    };
    const QString wallet = QString::fromLatin1(seededWallet);
    // The tab with its list refused by the portal.
    auto failed = [&](const char* route, const char* list, const char* message, const char* name) {
        // The message goes into the JSON text as it stands, so it must not hold quotes or
        // backslashes.
        const std::string body = std::string(R"({"ok":false,"error":{"message":")") + message + R"("}})";
        tools.control("faults", explorerFault(list, 500, body));
        onTab(route, wallet);
        Page page(host, 700);
        page.started(tools);
        // One wait serves both tabs: whichever list was refused sets its error text, and the other
        // one stays empty.
        tools.waitFor([&] { return !page.model().portfolio().error().isEmpty() || !page.model().pools().error().isEmpty(); }, 30'000);
        save(*page.window, name);
    };
    {
        onTab("/explorer#portfolio", QString());
        Page page(host, 700);
        page.started(tools);
        save(*page.window, "explorer-portfolio-prompt");
    }
    {
        // The 2500 ms delay keeps the tab loading long enough to be drawn. The wait after the
        // picture lets the held answer land before the page is destroyed.
        tools.control("faults", explorerFault("vaults", 200, R"({"ok":true,"data":{}})", 2500));
        onTab("/explorer#portfolio", wallet);
        Page page(host, 700);
        page.started(tools);
        tools.waitFor([&] { return page.model().portfolio().loading(); }, 10'000);
        now(*page.window, "explorer-portfolio-loading");
        page.portfolio(tools);
    }
    failed("/explorer#portfolio", "transactions", "Wallet history is being re-indexed.", "explorer-portfolio-error");
    {
        onTab("/explorer#portfolio", wallet);
        Page page(host, 3300);
        page.started(tools);
        page.portfolio(tools);
        save(*page.window, "explorer-portfolio");

        page.model().portfolio().selectVault(QStringLiteral("ultra-safe-bsc"));
        tools.waitFor([&] { return !page.model().portfolio().vaultLoading(); }, 30'000);
        save(*page.window, "explorer-portfolio-vault");

        page.model().portfolio().openPosition(QStringLiteral("101"));
        tools.waitFor([&] { return page.model().portfolio().selectedPosition().has_value(); }, 30'000);
        save(*page.window, "explorer-position-detail");

        page.model().portfolio().requestPage(2);
        // The first page's list is still present here, so portfolio() could return at once with
        // the old rows. Seeing the load begin first makes the next wait cover the second page.
        tools.waitFor([&] { return page.model().portfolio().loading(); }, 5'000);
        page.portfolio(tools);
        save(*page.window, "explorer-portfolio-transactions-page2");
    }
    {
        onTab("/explorer#pools", wallet);
        Page page(host, 2900);
        page.started(tools);
        page.pools(tools);
        save(*page.window, "explorer-pools");

        page.model().pools().pressHeader(QStringLiteral("tvl_usd"));
        // As with the second history page: wait for the reload to begin, or the picture could show
        // the list in its old order.
        tools.waitFor([&] { return page.model().pools().loading(); }, 5'000);
        page.pools(tools);
        save(*page.window, "explorer-pools-sorted");

        page.model().pools().pressRow(QString::fromLatin1(seededPool));
        tools.waitFor([&] { return page.model().pools().history().size() > 0; }, 30'000);
        save(*page.window, "explorer-pool-detail");

        page.model().pools().pressRow(QString::fromLatin1(poolWithoutHistory));
        // This pool never gets a history row, so waiting for rows as above would run into the 30
        // second limit; the end of the load is awaited instead.
        tools.waitFor([&] { return !page.model().pools().historyLoading(); }, 30'000);
        save(*page.window, "explorer-pool-no-history");
    }
    failed("/explorer#pools", "pool-discovery", "The pool universe is being refreshed.", "explorer-pools-error");
    // Puts back what onTab changed, so that a page opened later starts on the overview without a
    // wallet handed over.
    host.handoffs().explorerWallet.clear();
    host.go(QStringLiteral("/explorer"), false, {});
    // A picture that could not be written is already recorded in the caller's result through save
    // and now, so there is nothing more to report.
    return true;
}

bool renderExplorer(AppModel& model, const QString& folder, const LocalTools& tools)
{
    // Away from the page's own route, so that the window's page does not load it too.
    model.shell().go(QStringLiteral("/wallet"));
    ExplorerRouteHost host(model);
    // Keeps pictures from catching a transition halfway. It holds for every page below and is
    // undone just before returning.
    Motion::setAnimated(false);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        // Gives the event loop time to finish layout and painting. States that last only while an
        // answer is held back use now instead, because settling would eat into that time.
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    auto now = [&](QWidget& window, const char* name) { ok &= saveNow(window, folder + "/" + name + ".png"); };
    {
        // Timing: the answer is held for 2500 ms and the picture is taken after about 300 ms,
        // which leaves some two seconds to spare.
        tools.control("faults", explorerFault("config", 200, R"({"ok":true,"data":{}})", 2500));
        Page page(host, 560);
        // The start-up's answer is held back by the stand-in: draw before it lands.
        tools.waitFor([] { return false; }, 300);
        now(*page.window, "explorer-loading");
        page.started(tools);
    }
    {
        // The seed's wallet always holds an EVM account: the panel is the model's own state.
        auto* shown = new ExplorerModel(host);
        ExplorerModel::Shown state;
        state.load = ExplorerModel::Load::noWallet;
        state.statusMessage = QString::fromLatin1(ExplorerModel::connectWallet);
        // The state is set by hand, so no prepared answer is needed and the block does not wait
        // for a start-up.
        shown->show(state);
        Page page(host, 560, shown);
        save(*page.window, "explorer-no-wallet");
    }
    // Both refuse "config", the answer the start-up depends on, and differ in status: 403 for the
    // denied panel, 500 for the general error with the portal's message.
    const struct {
        const char* name;
        int status;
        const char* body;
    } refusals[] = {
        {"explorer-denied", 403, R"({"ok":false,"error":{"message":"Forbidden"}})"},
        {"explorer-error", 500, R"({"ok":false,"error":{"message":"The explorer is paused for maintenance."}})"},
    };
    for (const auto& refusal : refusals) {
        tools.control("faults", explorerFault("config", refusal.status, refusal.body));
        Page page(host, 560);
        page.started(tools);
        save(*page.window, refusal.name);
    }
    {
        Page page(host, 2200);
        page.overview(tools);
        save(*page.window, "explorer-overview");

        page.view->transactions()->pager()->next()->click();
        page.overview(tools);
        save(*page.window, "explorer-transactions-page2");

        tools.control("faults", explorerFault(std::string("tx/") + seededHash, 200,
                                              R"({"ok":true,"data":null})", 2500));
        page.type(QString::fromLatin1(seededHash));
        now(*page.window, "explorer-search-searching");
        // The held answer must have landed before the next search is typed, or it could arrive in
        // the middle of the following pictures.
        tools.waitFor([&] { return page.model().feedback().text != ExplorerModel::searching; }, 15'000);

        // The malformed search, with its prefix written 0X. Nothing is awaited beyond the 250 ms
        // in save, so its message has to appear within that time.
        page.type(QStringLiteral("0X70997970C51812dc3A010C7d01b50e0d17dc79C8"));
        save(*page.window, "explorer-search-error");

        page.type(QString::fromLatin1(seededHash));
        tools.waitFor([&] { return page.model().txModal().has_value(); }, 15'000);
        save(*page.window, "explorer-tx-sheet");
        page.model().closeTransaction();
    }
    {
        tools.control("faults",
                      explorerFault("overview", 500, R"({"ok":false,"error":{"message":"Protocol figures are being recomputed."}})"));
        Page page(host, 900);
        page.started(tools);
        // Here the start-up succeeds and only the overview's figures fail, so started() returns
        // too early and the error text itself is awaited.
        tools.waitFor([&] { return !page.model().overview().error().isEmpty(); }, 30'000);
        save(*page.window, "explorer-overview-error");
    }
    ok &= renderExplorerTabs(host, save, now, tools);
    Motion::setAnimated(true);
    return ok;
}

// The box belongs to the given parent and every sample widget to the box; with a null parent the
// caller has to delete it.
QWidget* explorerGalleryColumn(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(10));
    auto* heading = makeLabel(QStringLiteral("Explorer"), Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), box);
    column->addWidget(heading);
    column->addWidget(caption(QStringLiteral("Sparkline: 30 days, falling, flat at zero"), box));
    std::vector<double> month;
    // A wave on a rising line: day 0 gives 40, day 10 gives 40 - 24.4 + 10, about 25.6. The wave
    // takes away at most 25, so no value falls below 15.
    for (int day = 0; day < 30; ++day) month.push_back(40 + 25 * std::sin(day * 0.45) + day);
    column->addWidget(new Sparkline(month, box));
    column->addWidget(new Sparkline({10, 5, 0}, box));
    // All values are equal, so the range between lowest and highest is zero, a case that scaling
    // to the height has to cope with.
    column->addWidget(new Sparkline({0, 0, 0}, box));
    column->addWidget(caption(QStringLiteral("Sparkline: one value, none"), box));
    column->addWidget(new Sparkline({12}, box));
    column->addWidget(new Sparkline({}, box));
    column->addWidget(caption(QStringLiteral("Pager: 1 of 3, 2 of 7, 3 of 3, 9 of 3 (stale)"), box));
    // In the last pair the page lies beyond the total, as when a list has shrunk since the page
    // was chosen.
    const std::pair<int64_t, int64_t> pagers[] = {{1, 3}, {2, 7}, {3, 3}, {9, 3}};
    for (const auto& [page, total] : pagers) column->addWidget(new Pager(page, total, [](int64_t) {}, box));
    column->addWidget(caption(QStringLiteral("Pager: one page (draws nothing)"), box));
    column->addWidget(new Pager(1, 1, [](int64_t) {}, box));
    column->addStretch(1);
    return box;
}

} // namespace kovra::shots
