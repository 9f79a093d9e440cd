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

const std::string payoutHash = "0x9b3f0c6a1d2e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f90";

// An intent as the portal shows it along the way, with its two legs.
JsonObject intent(const char* status, bool paid)
{
    Json record = Json::parse(R"({"intent_id":"bo-7f3a9c21","target_amount_usdt":1250,"destination_token":"USDT",
        "destination_chain":"bsc","legs":[
          {"source_chain":"bsc","source_token_symbol":"USDT","expected_payout_source_usdt":833.33,"status":"leg_settled",
           "bridge_tx_hash":"0x1c7e2a9b3d4f5e6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f01",
           "claim_tx_hash":"0x2d8f3b0c4e5a6f7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f0a12"},
          {"source_chain":"arbitrum","source_token_symbol":"USDC","expected_payout_source_usdt":416.67,"status":"bridging",
           "bridge_tx_hash":"0x3e9a4c1d5f6b7a8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f0a1b23"}]})");
    record.set("status", status);
    if (paid) {
        record.set("final_payout_usdt", 1250);
        record.set("final_payout_tx_hash", payoutHash);
    }
    return *record.object();
}

} // namespace

bool renderWithdraw(AppModel& model, const QString& folder, const LocalTools& tools)
{
    auto client = model.hub().vantri();
    if (!shots::portalSignedIn(client)) return false;
    AppPortalHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(400);
        ok &= tools.save(window, folder + "/portal-" + QString::fromUtf8(name) + ".png");
    };
    const WithdrawCapitalView::Options options{true, true};
    auto withdrawPage = [&](bool start) {
        auto* state = new WithdrawCapitalModel(host);
        auto* view = new WithdrawCapitalView(host, options, state);
        if (start) {
            state->start();
            tools.waitFor([state] { return !state->loading(); }, 15'000);
        }
        return std::make_pair(view, state);
    };

    {
        auto [view, state] = withdrawPage(false);
        Window w(view);
        save(*w.window, "withdraw-loading");
    }
    {
        tools.control("faults", portalFault("GET", "positions", 500, R"({"ok":false,"error":"Internal failure"})"));
        auto [view, state] = withdrawPage(true);
        Window w(view);
        save(*w.window, "withdraw-load-error");
    }
    {
        auto [view, state] = withdrawPage(true);
        Window w(view);
        state->applyPreset(VantriWithdrawCapital::Preset::of(25));
        save(*w.window, "withdraw-ready");
        state->editAmount(QStringLiteral("99999"));
        save(*w.window, "withdraw-over-balance");
        state->editAmount({});
        const VantriWithdrawCapital::State loaded = state->state();
        const QString wallet = state->wallet();
        const std::pair<const char*, JsonObject> looks[] = {
            {"withdraw-intent-processing", intent("bridging", false)},
            {"withdraw-intent-delivered", intent("settled", true)},
            {"withdraw-intent-partial", intent("partial_settled", false)},
            {"withdraw-intent-failed", intent("failed_terminal", false)},
        };
        for (const auto& [name, record] : looks) {
            state->show(loaded, wallet, record);
            save(*w.window, name);
        }
    }
    {
        tools.control("faults", portalFault("GET", "withdrawals/pending", 200,
                                            R"({"ok":true,"data":{"has_pending":true,"is_claimable":false,
                                                "cooldown_remaining_sec":3725,"shares_locked":12.5}})"));
        auto [view, state] = withdrawPage(true);
        Window w(view);
        save(*w.window, "withdraw-pending-cooldown");
    }
    {
        // A withdrawal of the stand-in's, half way: sourced and bridging.
        const std::string wallet = client->wallet().value_or("");
        {
            VantriClient::WalletScope scope(*client, wallet);
            VantriWithdraw::create(*client, 25);
        }
        tools.control("clock/advance", Json::objectOf({{"seconds", 12}}));
        auto* page = new TransferProcessingView(host, TimerSource::main(), true);
        Window w(page, 1000);
        tools.waitFor([page] { return !page->model().legs().empty(); }, 10'000);
        save(*w.window, "transfer-processing");
        // Let it settle, so later pictures start from nothing under way.
        page->model().stop();
        tools.control("clock/advance", Json::objectOf({{"seconds", 60}}));
    }
    {
        const Json partial(intent("partial_settled", false));
        tools.control("faults", portalFault("GET", "withdrawals/best-outcome/active", 200,
                                            R"({"ok":true,"data":{"intent":)" + partial.dump() + "}}"));
        auto* page = new TransferProcessingView(host, TimerSource::main(), true);
        Window w(page, 1000);
        tools.waitFor([page] { return page->model().phase() == VantriWithdraw::Phase::partial; }, 10'000);
        save(*w.window, "transfer-processing-partial");
        page->model().stop();
    }
    {
        model.shell().go(QStringLiteral("/vantri/withdrawal-complete"), true,
                         {{"amount", 1250.0}, {"tx_hash", QString::fromStdString(payoutHash)}});
        Window w(new WithdrawalCompleteView(host, TimerSource::main(), true), 1000);
        save(*w.window, "withdrawal-complete");
    }
    {
        model.shell().go(QStringLiteral("/vantri/withdrawal-failed"), true, {{"amount", 1250.0}});
        Window w(new WithdrawalFailedView(host, true), 800);
        save(*w.window, "withdrawal-failed");
    }
    model.shell().go(QStringLiteral("/vantri"));
    return ok;
}

} // namespace kovra::shots
