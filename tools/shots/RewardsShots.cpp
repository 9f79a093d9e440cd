#include "RewardsShots.hpp"

#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/Motion.hpp"
#include "Views/Settings/AppSettingsHost.hpp"
#include "Views/Settings/LiveFeeCounterView.hpp"
#include "Views/Settings/RewardsKit.hpp"
#include "Views/Settings/RewardsViews.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

const std::string xpPath = "/api/v2/generals/ulvar_fetchXUserXpRewards";
const std::string dadiPath = "/api/v1/dadi/ulvar_isDadiUserWithThreeUniqueGames";

// Unlike a fault bound to one service, this one takes the service and the full path, since the
// pages here talk to the maker, play and portal services. It is good for a single request.
Json fault(const std::string& service, const std::string& method, const std::string& path, int status,
           const std::string& body, int delayMs = 0)
{
    return Json::objectOf({{"service", service}, {"method", method}, {"path", path}, {"status", status},
                           {"body", body}, {"delay_ms", delayMs}, {"count", 1}});
}

// The page in a window of its own.
template <typename View>
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    View* view;

    explicit Shown(View* page)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        view = page;
        column->addWidget(view);
        window->resize(900, 700);
        window->show();
    }
};

// The application's host without a portal client.
class OfflineHost : public AppSettingsHost {
public:
    using AppSettingsHost::AppSettingsHost;
    std::shared_ptr<VantriClient> vantri() const override { return nullptr; }
};

} // namespace

bool renderRewards(AppModel& model, const QString& folder, const LocalTools& tools)
{
    Motion::setAnimated(false);
    AppSettingsHost host(model.parts());
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(200);
        ok &= tools.save(window, folder + "/" + QString::fromLatin1(name) + ".png");
    };
    // A busy state: drawn before the workers' answers are handed back.
    auto saveBusy = [&](QWidget& window, const char* name) {
        ok &= saveNow(window, folder + "/" + QString::fromLatin1(name) + ".png");
    };
    // Reports what went wrong on stderr and returns false on a timeout, so a caller can skip steps
    // that need the condition.
    auto wait = [&](const std::function<bool()>& condition, const char* what) {
        if (tools.waitFor(condition, 15'000)) return true;
        std::fprintf(stderr, "shots --local: %s\n", what);
        ok = false;
        return false;
    };

    using Airdrop = AirdropEligibilityModel::Phase;
    {
        // One load gives two pictures: the answer is held back for 1500 ms, so the first is drawn
        // while loading, and its null data then leads to the page without a reward.
        tools.control("faults", fault("maker", "GET", xpPath, 200, R"({"status":"success","data":null})", 1500));
        Shown page(new AirdropEligibilityView(new AirdropEligibilityModel(host), true));
        saveBusy(*page.window, "settings-airdrop-loading");
        wait([&] { return page.view->model().phase() != Airdrop::loading; }, "the airdrop page did not load");
        save(*page.window, "settings-airdrop-none");
    }
    {
        tools.control("faults", fault("maker", "GET", xpPath, 503, ""));
        Shown page(new AirdropEligibilityView(new AirdropEligibilityModel(host), true));
        wait([&] { return page.view->model().phase() != Airdrop::loading; }, "the airdrop page did not load");
        save(*page.window, "settings-airdrop-failed");
    }
    {
        Shown page(new AirdropEligibilityView(new AirdropEligibilityModel(host), true));
        if (wait([&] { return page.view->model().phase() == Airdrop::reward; }, "no reward for the seed's account") &&
            page.view->actionButton()) {
            page.view->actionButton()->click();
            // Both conditions are needed, so the picture is not taken while the claim is still
            // running.
            wait([&] { return page.view->model().isVerified() && !page.view->model().isClaiming(); }, "the claim failed");
            save(*page.window, "settings-airdrop-verified");
        }
    }

    using DAdi = DAdiRewardsModel::Phase;
    {
        tools.control("faults", fault("play", "GET", dadiPath, 503, ""));
        Shown page(new DAdiRewardsView(new DAdiRewardsModel(host), true));
        // Waits for loading to end in whatever phase, since a refused request must count as an
        // outcome too.
        wait([&] { return page.view->model().phase() != DAdi::loading; }, "the DAdi page did not load");
        save(*page.window, "settings-dadi-unavailable");
    }
    {
        // The request succeeds here and the answer itself says no, as opposed to the 503 above.
        tools.control("faults", fault("play", "GET", dadiPath, 200, R"({"status":"success","data":false,"verified":false})"));
        Shown page(new DAdiRewardsView(new DAdiRewardsModel(host), true));
        wait([&] { return page.view->model().phase() != DAdi::loading; }, "the DAdi page did not load");
        save(*page.window, "settings-dadi-not-eligible");
    }
    {
        Shown page(new DAdiRewardsView(new DAdiRewardsModel(host), true));
        DAdiRewardsModel& dadi = page.view->model();
        if (wait([&] { return dadi.phase() == DAdi::known && dadi.isEligible(); }, "the seed's account is not a DAdi player")) {
            page.window->resize(900, 900);
            // The first click leads to the confirmation and the second, on the button fetched
            // again, goes ahead with the verification.
            page.view->actionButton()->click();
            wait([&] { return dadi.isConfirming(); }, "no confirmation before signing");
            save(*page.window, "settings-dadi-confirm");
            page.view->actionButton()->click();
            wait([&] { return dadi.isVerified() && !dadi.isVerifying(); }, "the DAdi verification failed");
            save(*page.window, "settings-dadi-verified");
        }
    }

    {
        Shown page(new LiveFeeCounterView(new LiveFeeCounterModel(host), true));
        LiveFeeCounterModel& counter = page.view->model();
        if (wait([&] { return counter.canToggle(); }, "the live fee counter has no portal session")) {
            // The stored setting may be on at the start. It is switched off first, so the next
            // click turns it on, as the prepared answer says.
            if (counter.isEnabled()) {
                page.view->toggle()->click();
                wait([&] { return counter.canToggle(); }, "the live fee counter did not save");
            }
            save(*page.window, "settings-live-fee-off");
            // Placed after the switch-off above, whose own PATCH would otherwise use up this
            // single answer.
            tools.control("faults", fault("portal", "PATCH", "/api/v2/portal/me", 200,
                                          R"({"ok":true,"data":{"settings_json":{"live_fee_counter_enabled":true}}})", 1500));
            page.view->toggle()->click();
            saveBusy(*page.window, "settings-live-fee-saving");
            // Waits for the delayed answer while the page and its model still exist.
            wait([&] { return counter.canToggle(); }, "the live fee counter did not save");
        }
    }
    {
        // Declared before the page, so it is destroyed after the model that refers to it.
        OfflineHost offline(model.parts());
        Shown page(new LiveFeeCounterView(new LiveFeeCounterModel(offline), true));
        save(*page.window, "settings-live-fee-unavailable");
    }
    return ok;
}

} // namespace kovra::shots
