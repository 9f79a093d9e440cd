#include "MarketShots.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "App/ServiceHub.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Theme.hpp"
#include "P2P/P2PService.hpp"
#include "Views/Market/AppMarketHost.hpp"
#include "Views/Market/P2PConnectModel.hpp"
#include "Views/Market/P2PConnectView.hpp"
#include "Views/Market/P2PHomeModel.hpp"
#include "Views/Market/P2PHomeView.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PSellModel.hpp"
#include "Views/Market/P2PSellView.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

// Prefix of each faulted path; it ends in a slash because route names are appended directly.
const std::string market = "/api/v2/tesmo-p2p/";


// A market host whose service offers no account (the connection page's empty list).
class NoAccountsHost final : public MarketHost {
public:
    // Keeps a reference to the wrapped host, which must outlive this one, and needs that host's
    // service to exist because its parts are borrowed here.
    explicit NoAccountsHost(MarketHost& app) : app_(app)
    {
        auto shared = app.p2p();
        // These pointers share ownership of the whole application service while pointing at its
        // client, store and RPC client. The parts therefore stay alive as long as this second
        // service does, and none of them is deleted on its own.
        service_ = std::make_shared<P2PService>(std::shared_ptr<P2PClient>(shared, &shared->client()),
                                                std::shared_ptr<P2PPayment::Store>(shared, &shared->store()),
                                                std::shared_ptr<JSONRPCClient>(shared, &shared->rpc()),
                                                [] { return std::optional<AccountInfos>(AccountInfos{}); }, nullptr);
    }
    AuthSession::State state() const override { return app_.state(); }
    // Navigation does nothing, so the page stays in its window whatever it asks for; the path
    // below is fixed for the same single page.
    void go(const QString&) override {}
    void goWith(const QString&, const QVariantMap&) override {}
    QString path() const override { return QStringLiteral("/p2p/connect"); }
    QVariantMap routeState() const override { return {}; }
    std::shared_ptr<P2PService> p2p() const override { return service_; }

private:
    MarketHost& app_;
    std::shared_ptr<P2PService> service_;
};

} // namespace

Json marketFault(const std::string& method, const std::string& route, int status, const std::string& body, int delayMs)
{
    return Json::objectOf({{"service", "market"}, {"method", method}, {"path", market + route}, {"status", status},
                           {"body", body}, {"delay_ms", delayMs}, {"count", 1}});
}

// Joins text without checking or escaping it, so data must already be valid JSON: {"positions":[]}
// becomes {"status":"success","data":{"positions":[]}}.
std::string success(const std::string& data) { return R"({"status":"success","data":)" + data + "}"; }

// Builds a static sheet of the market's controls in their different states. The returned box
// belongs to the parent when one is given, and otherwise to the caller.
QWidget* marketGallerySection(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    // No margins of its own, so the section lines up with whatever surrounds it.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), box));
    buttons->addWidget(new P2PButton(QStringLiteral("Buy"), true, false, QStringLiteral("cart"), box));
    buttons->addWidget(new P2PButton(QStringLiteral("Sell"), false, false, QStringLiteral("tag"), box));
    auto* disabled = new P2PButton(QStringLiteral("History"), false, false, QStringLiteral("clock.arrow.circlepath"), box);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addWidget(new P2PButton(QStringLiteral("Buy"), false, true, QString(), box));
    // The busy state is set by hand and nothing ends it, so the button stays in it for the
    // picture.
    auto* busy = new P2PButton(QStringLiteral("Sign"), true, false, QString(), box);
    busy->setBusy(true, QStringLiteral("Signing…"));
    buttons->addWidget(busy);
    for (auto [text, kind] : {std::pair{"A", P2PPill::Kind::a}, {"B", P2PPill::Kind::b}, {"Too small", P2PPill::Kind::small},
                              {"Open", P2PPill::Kind::open}, {"Closed", P2PPill::Kind::closed}})
        buttons->addWidget(new P2PPill(QString::fromUtf8(text), kind, box));
    // Takes the spare width, keeping the buttons and pills at their own size on the left.
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    auto* left = new P2PCard(box);
    left->stack()->addWidget(new P2PBanner(
        P2PBanner::Tone::info,
        {{QStringLiteral("Buying opens soon."), true},
         {QStringLiteral(" An information banner whose text runs over several lines keeps its symbol beside the first "
                         "line, and its text is never cut.")}},
        left));
    left->stack()->addWidget(new P2PBanner(P2PBanner::Tone::warn, {{QStringLiteral("This is a category B position.")}}, left));
    left->stack()->addWidget(new P2PBanner(P2PBanner::Tone::error, {{QStringLiteral("An error banner.")}}, left));
    left->stack()->addWidget(new P2PNotice(true, QStringLiteral("Order placed."), left));
    left->stack()->addWidget(new P2PNotice(false, QStringLiteral("The minimum order is 100 Ulvar."), left));
    left->stack()->addWidget(new P2PNote(QStringLiteral("No offers yet. Be the first to list your position."), false, left));
    left->stack()->addWidget(new P2PNote(QStringLiteral("Network error. Check your connection and retry."), true, left));
    // Both cards get stretch 1 and share the width equally; the top alignment lets each keep its
    // own height instead of growing to match the taller one.
    cards->addWidget(left, 1, Qt::AlignTop);
    auto* right = new P2PCard(box);
    right->stack()->addWidget(new P2PRow(QStringLiteral("Gross"), QStringLiteral("50.00 Tolk"), false, false, right));
    right->stack()->addWidget(new P2PRow(QStringLiteral("Over"), QStringLiteral("5.00 Tolk"), false, true, right));
    right->stack()->addWidget(new P2PRow(QStringLiteral("You receive"), QStringLiteral("40.00 Tolk"), true, false, right));
    auto* input = new P2PInput(QStringLiteral("0.00"), QStringLiteral("Ulvar"), false, right);
    input->setText(QStringLiteral("12.5"));
    right->stack()->addWidget(input);
    right->stack()->addWidget(new P2PInput(QStringLiteral("0.000000"), QStringLiteral("USD"), true, right));
    std::vector<std::vector<QWidget*>> rows;
    // Gives three rows, from 1h, $0.000003 and 40 Ulvar to 3h, $0.000005 and 120 Ulvar, so the
    // columns hold texts of different lengths.
    for (int i = 0; i < 3; ++i)
        rows.push_back({new QLabel(QStringLiteral("%1h").arg(i + 1)), new QLabel(QStringLiteral("$0.00000%1").arg(i + 3)),
                        new QLabel(QStringLiteral("%1 Ulvar").arg((i + 1) * 40))});
    right->stack()->addWidget(new P2PTable({QStringLiteral("Time"), QStringLiteral("Price / Ulvar"), QStringLiteral("Amount")}, rows,
                                           {false, true}, right));
    // A column without a header stays as narrow as its cells.
    std::vector<std::vector<QWidget*>> offers;
    // Two offers: $0.041 for 250 Ulvar and $0.042 for 500 Ulvar, each with a button as its last
    // cell.
    for (int i = 0; i < 2; ++i)
        offers.push_back({new QLabel(QStringLiteral("$0.04%1").arg(i + 1)), new QLabel(QStringLiteral("%1 Ulvar").arg((i + 1) * 250)),
                          new P2PButton(QStringLiteral("Buy"), false, true)});
    right->stack()->addWidget(new P2PTable({QStringLiteral("Price / Ulvar"), QStringLiteral("Amount"), QString()}, offers, {}, right));
    cards->addWidget(right, 1, Qt::AlignTop);
    column->addLayout(cards);
    column->addStretch(1);
    return box;
}

// Returns false if a picture could not be written, or at once when the loading state was missed or
// the sign-in gave no position. Other waits that run out do not end the run.
bool renderMarket(AppModel& model, const QString& folder, const LocalTools& tools)
{
    AppMarketHost host(model.parts());
    Motion::setAnimated(false);
    Snapshot::setSnapshot(true);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    // Must run on each way out once the switches above are set, including the early returns, or
    // later drawing would stay in snapshot mode without animation. It sets fixed values rather
    // than those found on entry.
    auto finish = [&] {
        Snapshot::setSnapshot(false);
        Motion::setAnimated(true);
    };
    // A page of the market in a window of its own.
    auto home = [&](int height) {
        // The window travels out with the view because it is the view's parent: a caller that kept
        // only the view would be left with a dangling pointer.
        auto window = windowOf(1280, height);
        auto* view = new P2PHomeView(new P2PHomeModel(host));
        window->layout()->addWidget(view);
        window->show();
        return std::pair{std::move(window), view};
    };
    auto settled = [&](const std::function<bool()>& done) { return tools.waitFor(done, 15'000); };

    {
        // The answer is held for 1500 ms, well beyond the 300 ms waited below, which leaves time
        // to picture the loading state. The fault must be in place before the page is built.
        tools.control("faults", marketFault("GET", "ulvar_p2pConfig", 503, "", 1500));
        auto [window, view] = home(860);
        // Saved while the configuration's answer is still held back: settling would wait for it.
        tools.waitFor([&] { return false; }, 300);
        // Without this check a page that had already finished would be saved under the loading
        // name.
        if (!view->model().loading()) {
            finish();
            return fail("the market page was not loading");
        }
        // Saves directly rather than through the save helper, which settles first.
        ok &= tools.save(*window, folder + "/p2p-loading.png");
        // Lets the held answer arrive, so the same page can then be pictured with the failed
        // configuration.
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-explainer-unreachable");
    }
    {
        // A successful answer that closes the market, unlike the failed one above. The commission
        // of 2000 basis points is 20 percent, and the minimum is a decimal string with a fraction.
        tools.control("faults", marketFault("GET", "ulvar_p2pConfig", 200,
                                            success(R"({"enabled":false,"commissionBps":2000,"minAmountUlvar":"250.50"})")));
        auto [window, view] = home(860);
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-explainer-closed");
    }
    {
        tools.control("faults", marketFault("GET", "ulvar_p2pConfig", 200, success(R"({"enabled":true,"buyingEnabled":false})")));
        auto [window, view] = home(760);
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-home-buying-soon");
        // Registered after the first load, so the page is already up and only the reload below
        // meets the failing order book.
        tools.control("faults", marketFault("GET", "ulvar_p2pOrderBook", 503,
                                            R"({"status":"failure","message":"The order book is not available right now.","data":{"code":"BOOK_DOWN"}})"));
        view->model().load();
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-home-book-error");
    }
    {
        // Signed out, buying on, in the page's share of the default 1200-pixel window beside the
        // sidebar: the header's actions wrap and the trade history goes under the order book.
        auto window = windowOf(1200 - Theme::ipx(232), 1180);
        auto* view = new P2PHomeView(new P2PHomeModel(host));
        window->layout()->addWidget(view);
        window->show();
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-home-1200");
    }
    {
        // Declared before the window, so it is still there when the page that uses it is
        // destroyed.
        NoAccountsHost none(host);
        auto window = windowOf(1280, 620);
        auto* view = new P2PConnectView(new P2PConnectModel(none));
        window->layout()->addWidget(view);
        window->show();
        tools.settle(500);
        save(*window, "p2p-connect-none");
    }
    {
        auto window = windowOf(1280, 760);
        auto* view = new P2PConnectView(new P2PConnectModel(host));
        window->layout()->addWidget(view);
        window->show();
        P2PConnectModel& connect = view->model();
        // The account list arrives later than the page. The wait can also run out with the list
        // still empty, which is why the selection below checks again before taking the first
        // account.
        settled([&] { return !connect.accounts().empty(); });
        // Leaves a selection the model made by itself alone and picks the first account only when
        // there is none.
        if (!connect.selected() && !connect.accounts().empty())
            connect.select(QString::fromStdString(connect.accounts().front().address));
        save(*window, "p2p-connect-accounts");
        connect.connect();
        settled([&] { return !connect.busy(); });
        save(*window, "p2p-connect-confirm");
        // Put in between connect and sign, so the first step succeeds and only the verification of
        // the signature is refused.
        tools.control("faults", marketFault("POST", "ulvar_p2pAuthVerify", 401,
                                            R"({"status":"failure","message":"Invalid signature","data":{"code":"P2P_AUTH_INVALID"}})"));
        connect.sign();
        settled([&] { return !connect.busy(); });
        save(*window, "p2p-connect-error");
        connect.connect();
        settled([&] { return !connect.busy(); });
        connect.sign();
        settled([&] { return !connect.busy(); });
        save(*window, "p2p-connect-positions");
        // The selling pages below make sense only once signed in, so the run ends here, after
        // restoring the switches.
        if (!connect.position()) {
            finish();
            return false;
        }
    }
    {
        auto window = windowOf(1280, 900);
        auto* view = new P2PSellView(new P2PSellModel(host));
        window->layout()->addWidget(view);
        window->show();
        P2PSellModel& sell = view->model();
        settled([&] { return !sell.loading(); });
        save(*window, "p2p-sell-form");
        sell.setAmount(QStringLiteral("100"));
        sell.setPrice(QStringLiteral("0.042"));
        save(*window, "p2p-sell-preview");
        // A price of zero brings up the hint; the amount of 100 stays as entered.
        sell.setPrice(QStringLiteral("0"));
        save(*window, "p2p-sell-price-hint");
        // Chosen before the amount and price are entered again, so the values reviewed are the 50
        // and 0.042 set for this choice.
        sell.choose(1);
        sell.setAmount(QStringLiteral("50"));
        sell.setPrice(QStringLiteral("0.042"));
        sell.review();
        save(*window, "p2p-sell-confirm-category-b");
        // The refusal fits the form: 50 is offered and the answer names a minimum of 100. It is
        // registered after the review, just before the order is sent.
        tools.control("faults", marketFault("POST", "ulvar_p2pCreateOrder", 400,
                                            R"({"status":"failure","message":"Below minimum","data":{"code":"BELOW_MINIMUM","minAmountUlvar":"100"}})"));
        sell.place();
        settled([&] { return !sell.busy(); });
        save(*window, "p2p-sell-rejected");
        sell.review();
        sell.place();
        settled([&] { return !sell.busy(); });
        save(*window, "p2p-sell-done-live");
    }
    // The sentences of an order split between book and queue, and of one all queued.
    const std::pair<const char*, const char*> placed[] = {
        {"p2p-sell-done-split", R"({"onBookUlvar":"30","queuedUlvar":"20","queuePosition":4})"},
        {"p2p-sell-done-queued", R"({"onBookUlvar":"0","queuedUlvar":"50","queuePosition":2})"},
    };
    // Each answer adds up to the 50 entered below: 30 on the book and 20 queued, then 0 and 50.
    // The orders are answered by faults, so each round needs a new form and a new fault.
    for (const auto& [name, data] : placed) {
        auto window = windowOf(1280, 620);
        auto* view = new P2PSellView(new P2PSellModel(host));
        window->layout()->addWidget(view);
        window->show();
        P2PSellModel& sell = view->model();
        settled([&] { return !sell.loading(); });
        sell.setAmount(QStringLiteral("50"));
        sell.setPrice(QStringLiteral("0.042"));
        sell.review();
        tools.control("faults", marketFault("POST", "ulvar_p2pCreateOrder", 200, success(data)));
        sell.place();
        settled([&] { return !sell.busy(); });
        save(*window, name);
    }
    {
        // Registered before the view is built, so the form's first load finds no positions to
        // sell.
        tools.control("faults", marketFault("GET", "ulvar_p2pPosition", 200, success(R"({"positions":[]})")));
        auto window = windowOf(1280, 420);
        auto* view = new P2PSellView(new P2PSellModel(host));
        window->layout()->addWidget(view);
        window->show();
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-sell-empty");
    }
    {
        // Signed in, buying on (the seed): the placed order is the user's own offer, its Buy button disabled.
        auto [window, view] = home(760);
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-home-buying");
    }
    // The normal way out; the early returns above have already called this for themselves.
    finish();
    return ok;
}

} // namespace kovra::shots
