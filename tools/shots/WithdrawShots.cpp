#include "WithdrawShots.hpp"

#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "App/ShellState.hpp"
#include "Encoding/JS.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Withdraw/WithdrawCapitalView.hpp"
#include "Views/Withdraw/WithdrawalPages.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

// A page in a window of its own.
struct Window {
    // Owns the page too: the constructor makes the page a child of this window, so both go at the
    // end of the enclosing block and callers must not delete the page.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    explicit Window(QWidget* page, int height = 1300)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        page->setParent(window.get());
        column->addWidget(page);
        new ModalHost(window.get());
        window->resize(1200, height);
        window->show();
    }
};

// The seed's withdrawals that ended before the stand-in started.
const char* const seededFailedIntent = "bo-seed-2207";
// The seeded vault request's cool-down (tools/standin/seed.json, "onchain_requests").
constexpr int seededCooldownSeconds = 900;

} // namespace

bool renderWithdraw(AppModel& model, const QString& folder, const LocalTools& tools)
{
    auto client = model.hub().vantri();
    const auto portalWallet = shots::portalWallet(model.hub().portal());
    if (!portalWallet) return false;
    AppPortalHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = true;
    // Lets the page settle for 400 ms, then writes it with the common prefix: "withdraw-ready"
    // becomes portal-withdraw-ready.png.
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(400);
        ok &= tools.save(window, folder + "/portal-" + QString::fromUtf8(name) + ".png");
    };
    const WithdrawCapitalView::Options options{true, true};
    // Started, the page waits for its load and, unless the load fails, for the intent the watcher finds.
    auto withdrawPage = [&](bool start) {
        auto* state = new WithdrawCapitalModel(host);
        auto* view = new WithdrawCapitalView(host, options, state);
        if (start) {
            state->start();
            // The end of loading is not enough, since the intent can arrive later; a load error
            // also ends the wait, as no intent may follow it. The result is not checked, so after
            // 15 seconds the page is drawn as it stands.
            tools.waitFor([state] { return !state->loading() && (state->loadError() || state->intent()); }, 15'000);
        }
        return std::make_pair(view, state);
    };
    auto statusOf = [](const WithdrawCapitalModel& state) {
        // No intent gives an empty status, so a caller comparing it with "settled" simply keeps
        // waiting.
        if (!state.intent()) return std::string();
        const Json record(*state.intent());
        return VantriWithdrawCapital::status(&record);
    };
    auto processingPage = [&](auto ready) {
        auto* page = new TransferProcessingView(host, TimerSource::main(), true);
        // The page is made first and awaited without a window; the caller wraps it once the given
        // test holds or 10 seconds have passed.
        tools.waitFor([&] { return ready(page->model()); }, 10'000);
        return page;
    };

    {
        // Left unstarted, so no answer can replace the loading look while the picture settles.
        auto [view, state] = withdrawPage(false);
        Window w(view);
        save(*w.window, "withdraw-loading");
    }
    {
        // The fault has to be in place before the page starts, or the load would succeed.
        tools.control("faults", portalFault("GET", "positions", 500, R"({"ok":false,"error":"Internal failure"})"));
        auto [view, state] = withdrawPage(true);
        Window w(view);
        save(*w.window, "withdraw-load-error");
    }
    {
        // The seeded vault request still cooling down, beside the seeded partial withdrawal.
        auto [view, state] = withdrawPage(true);
        Window w(view);
        save(*w.window, "withdraw-pending-cooldown");
        state->stop();
    }
    // The vault pays the request out when its cool-down ends.
    tools.control("clock/advance", Json::objectOf({{"seconds", seededCooldownSeconds}}));
    {
        auto [view, state] = withdrawPage(true);
        Window w(view);
        save(*w.window, "withdraw-intent-partial");
        state->applyPreset(VantriWithdrawCapital::Preset::of(25));
        save(*w.window, "withdraw-ready");
        state->editAmount(QStringLiteral("99999"));
        save(*w.window, "withdraw-over-balance");
        // Clears the 99999, so that the failed intent is not drawn with the over-balance amount
        // still in the field.
        state->editAmount({});
        // Stopped before another intent is shown by hand below, so that the page's own watching
        // does not replace it.
        state->stop();
        // The seeded failed withdrawal, as the portal answers it.
        const std::string wallet = *portalWallet;
        const Json failed = client->forWallet(wallet)->bestOutcomeIntent(seededFailedIntent);
        if (failed.isObject()) {
            // Keeps the state and wallet already loaded and swaps in just the intent.
            state->show(state->state(), state->wallet(), *failed.object());
            save(*w.window, "withdraw-intent-failed");
        } else {
            ok = shots::fail("the seeded failed withdrawal could not be read");
        }
    }
    {
        // The last withdrawal of the seed was partly delivered.
        auto* page = processingPage([](auto& m) { return m.phase() == VantriWithdraw::Phase::partial; });
        // Drawn while the seed's withdrawal is still the last one; the next block sends a newer
        // one.
        Window w(page, 1000);
        save(*w.window, "transfer-processing-partial");
        page->model().stop();
    }
    // Filled once the withdrawal settles and read by the receipt block; it stays empty if no
    // intent was found.
    JsonObject delivered;
    {
        // A withdrawal of the stand-in's, half way: sourced and bridging.
        // Made on the page: sent once the portal has it, before the delivery.
        {
            WithdrawCapitalModel::Ports ports;
            // Answers yes at once, so submitting does not wait for a person to confirm.
            ports.confirm = [](const QString&, std::function<void(bool)> answer) { answer(true); };
            auto* state = new WithdrawCapitalModel(host, std::move(ports));
            auto* view = new WithdrawCapitalView(host, options, state);
            state->start();
            tools.waitFor([state] { return !state->loading(); }, 15'000);
            Window w(view);
            state->editAmount(QStringLiteral("25"));
            state->submitWithdrawal();
            // Pictured before the clock is moved, while the request has been sent and the delivery
            // has not advanced.
            if (tools.waitFor([state] { return state->requestSent(); }, 15'000)) save(*w.window, "withdraw-request-sent");
            else ok = shots::fail("the page's withdrawal was not sent");
            state->stop();
        }
        tools.control("clock/advance", Json::objectOf({{"seconds", 10}}));
        {
            auto [view, state] = withdrawPage(true);
            Window w(view);
            save(*w.window, "withdraw-intent-processing");
            state->stop();
        }
        {
            auto* page = processingPage([](auto& m) { return !m.legs().empty(); });
            Window w(page, 1000);
            save(*w.window, "transfer-processing");
            page->model().stop();
        }
        // Settled: its USDT is paid out on the local BNB Chain.
        tools.control("clock/advance", Json::objectOf({{"seconds", 60}}));
        auto [view, state] = withdrawPage(true);
        Window w(view);
        // The page's first intent may still carry an earlier status, although the clock is now 70
        // seconds (10 + 60) past the sending. The pointer is copied by an init-capture because a
        // structured binding cannot be captured by name before C++20.
        tools.waitFor([&, state = state] { return statusOf(*state) == "settled"; }, 15'000);
        save(*w.window, "withdraw-intent-delivered");
        if (state->intent()) delivered = *state->intent();
        state->stop();
    }
    {
        const Json record(delivered);
        QVariantMap handed{{"amount", VantriWithdraw::paid(&record)}};
        // The hash is handed over just when the record holds it as a string; otherwise the key is
        // left out.
        if (const Json* hash = record.find("final_payout_tx_hash"); hash && hash->string())
            handed.insert("tx_hash", QString::fromStdString(*hash->string()));
        // The route is entered before the view is made, since the amount and hash travel with the
        // route and the view is given no record.
        model.shell().go(QStringLiteral("/vantri/withdrawal-complete"), true, handed);
        Window w(new WithdrawalCompleteView(host, TimerSource::main(), true), 1000);
        save(*w.window, "withdrawal-complete");
    }
    {
        model.shell().go(QStringLiteral("/vantri/withdrawal-failed"), true, {{"amount", 400.0}});
        Window w(new WithdrawalFailedView(host, true), 800);
        save(*w.window, "withdrawal-failed");
    }
    // Leaves the receipt's route, so that whatever is drawn next does not start on it.
    model.shell().go(QStringLiteral("/vantri"));
    return ok;
}

} // namespace kovra::shots
