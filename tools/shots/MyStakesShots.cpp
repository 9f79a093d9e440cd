#include "MyStakesShots.hpp"

#include <QLayout>

#include "App/AppModel.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Network/URLSession.hpp"
#include "ShotSteps.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Views/ReleasePool/AppReleasePoolHost.hpp"
#include "Views/ReleasePool/MyStakesModel.hpp"
#include "Views/ReleasePool/MyStakesView.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"
#include "Views/ReleasePool/SoldChartView.hpp"
#include "Views/ReleasePool/StakeSheet.hpp"
#include "Views/ReleasePool/StakeSheetModel.hpp"

namespace kovra::shots {
namespace {

const std::string tesmo = "/api/v2/tesmo/";

// The count of 1 spends the fault on a single matching request, so it has to be queued just before
// the action that sends that request. The hang_up key is added only when asked for; an ordinary
// fault doesn't carry it at all.
Json makerFault(const std::string& method, const std::string& route, int status, const std::string& body,
                int delayMs = 0, bool hangUp = false)
{
    Json fault = Json::objectOf({{"service", "maker"}, {"method", method}, {"path", tesmo + route}, {"status", status},
                                 {"body", body}, {"delay_ms", delayMs}, {"count", 1}});
    if (hangUp) fault.set("hang_up", true);
    return fault;
}

// The application's host, but its programme client knows no account (nothing unlocked).
class NoAccountHost final : public ReleasePoolHost {
public:
    // Keeps the real base URL but opens a session of its own and passes null for the four
    // remaining arguments, which leaves the client without an account. The real host is held by
    // reference and must outlive this one.
    explicit NoAccountHost(ReleasePoolHost& real)
        : real_(real), client_(std::make_shared<TesmoClient>(real.tesmo()->baseURL(), std::make_shared<URLSession>(),
                                                            nullptr, nullptr, nullptr, nullptr))
    {
    }
    AuthSession::State state() const override { return real_.state(); }
    // Navigation asked for by the page goes nowhere, so the picture stays on this page.
    void go(const QString&) override {}
    std::shared_ptr<TesmoClient> tesmo() const override { return client_; }

private:
    ReleasePoolHost& real_;
    std::shared_ptr<TesmoClient> client_;
};

// The page in a window as tall as its content, loading unless `preloaded`.
struct Page {
    // The window owns the view: adding it to the layout makes it a child, so it is deleted with
    // the window and the raw pointer below must not outlive this struct.
    std::unique_ptr<QWidget> window = windowOf(1440, 1000);
    MyStakesView* view;
    Page(ReleasePoolHost& host, bool preloaded = false)
    {
        view = new MyStakesView(new MyStakesModel(host), preloaded, true);
        window->layout()->addWidget(view);
        window->show();
    }
    // The chart loads through a model of its own, so the page being done isn't enough: a picture
    // taken then could show a half-loaded chart. A page without a chart waits for its own model
    // only.
    bool loaded(const LocalTools& tools)
    {
        return tools.waitFor(
            [&] { return !view->model().loading() && (!view->chart() || !view->chart()->model().loading()); }, 15'000);
    }
};

} // namespace

bool renderMyStakes(AppModel& model, const QString& folder, const LocalTools& tools)
{
    AppReleasePoolHost host(model.parts());
    // With animation off, a picture can't catch a transition halfway.
    Motion::setAnimated(false);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };

    {
        // A preloaded page isn't asked to load, so it can be drawn in its loading state without
        // racing an answer.
        Page page(host, true);
        save(*page.window, "releasepool-mystakes-loading");
    }
    {
        // Declared before the page because the page's model works through this host; destruction
        // runs in reverse order.
        NoAccountHost none(host);
        Page page(none);
        page.loaded(tools);
        save(*page.window, "releasepool-mystakes-no-account");
    }
    {
        // Queued before the page is built, because building it starts the read. The single fault
        // is meant for this page, so the next one loads normally.
        tools.control("faults", makerFault("GET", "ulvar_eligibility", 503,
                                           R"({"status":"error","message":"Eligibility is not available right now."})"));
        Page page(host);
        page.loaded(tools);
        save(*page.window, "releasepool-mystakes-load-failed");
    }
    Page page(host);
    page.loaded(tools);
    save(*page.window, "releasepool-mystakes");
    MyStakesModel& stakes = page.view->model();

    // The stake sheet of slot A, step by step.
    stakes.openStake(stakes.stakeSlots()[0]);
    StakeSheetModel* sheet = stakes.stakeSheet();
    // Without a sheet none of the remaining pictures can be made, so the run ends here.
    if (!sheet) return false;
    tools.waitFor([&] { return sheet->balance().has_value(); }, 15'000);
    save(*page.window, "stake-sheet-entry");
    sheet->setAmount(QStringLiteral("600"));
    save(*page.window, "stake-sheet-too-big");
    // A lone point is text but no number, so review() leaves the sheet on its amount step with the
    // refusal showing; 12.50 then gets through to the confirmation.
    sheet->setAmount(QStringLiteral("."));
    sheet->review();
    save(*page.window, "stake-sheet-invalid");
    sheet->setAmount(QStringLiteral("12.50"));
    sheet->review();
    save(*page.window, "stake-sheet-confirm");
    const std::string hash = "0x9f2c4be1a7d35e08c61f4a2b9d7e0c3158a6f2d4b7e91c0a3d5f6e8b2c4a7d901";
    // The 2.5 second delay holds the sheet in its signing state long enough for the 250 ms settle
    // and the picture. An immediate answer could skip that state.
    tools.control("faults", makerFault("POST", "ulvar_stakeUlvar", 200,
                                       R"({"status":"success","data":{"hash":")" + hash + R"("}})", 2500));
    sheet->confirm();
    // Waits for the work to begin before waiting for it to end; otherwise the second wait could
    // pass before anything had started.
    tools.waitFor([&] { return sheet->busy(); }, 2'000);
    save(*page.window, "stake-sheet-signing");
    tools.waitFor([&] { return !sheet->busy(); }, 15'000);
    save(*page.window, "stake-sheet-done");
    sheet->done();
    page.loaded(tools);

    // Over the balance: a slot with room beyond what the account holds.
    {
        auto window = windowOf(560, 560);
        // Room of 1e12 leaves the balance as the limit that matters. The window is the parent of
        // both this model and its sheet, so both go with it.
        auto* over = new StakeSheetModel(TesmoData::Slot{1, "A", 1e12, true}, *stakes.address(), host.tesmo(), nullptr,
                                         window.get());
        over->loadBalance();
        tools.waitFor([&] { return over->balance().has_value(); }, 15'000);
        const Decimal held = over->balance().value_or(Decimal());
        // Takes the next whole number above the balance: 87.65 is cut to 87 and becomes 88, and
        // exactly 100 becomes 101. With no balance read, it is 1.
        over->setAmount(QString::fromStdString((held.rounded(0, Decimal::Rounding::towardZero) + Decimal::integer(1)).plainText()));
        window->layout()->addWidget(new StakeSheet(over, window.get()));
        window->layout()->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        window->show();
        save(*window, "stake-sheet-over-balance");

        // The connection drops after the stake arrived: it may have gone through.
        over->setAmount(QStringLiteral("1"));
        over->review();
        // The fault closes the connection instead of answering, so the sheet has neither a hash
        // nor a refusal to go by.
        tools.control("faults", makerFault("POST", "ulvar_stakeUlvar", 200, "", 0, true));
        over->confirm();
        tools.waitFor([&] { return !over->busy(); }, 15'000);
        save(*window, "stake-sheet-outcome-unknown");
    }

    stakes.claim();
    // The claim is followed by a fresh read of the page, so both flags have to clear before the
    // claimed state is drawn.
    tools.waitFor([&] { return !stakes.claiming() && !stakes.loading(); }, 15'000);
    page.loaded(tools);
    save(*page.window, "releasepool-mystakes-claimed");
    return ok;
}

} // namespace kovra::shots
