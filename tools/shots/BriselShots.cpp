#include "BriselShots.hpp"

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Theme.hpp"
#include "Session/AuthSession.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortfolio.hpp"
#include "Views/Portfolio/BriselRepositionDialog.hpp"
#include "Views/Portfolio/BriselVaultSummary.hpp"
#include "Views/Portfolio/PortfolioModel.hpp"
#include "Views/Portfolio/RepositionDialogModel.hpp"
#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

const std::string portal = "/api/v2/portal/";

// Types into the focused field key by key, as a person does.
void type(QWidget* field, const QString& text)
{
    field->setFocus();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// A window standing in for the portfolio page: the vault card on the page's background, with the
// window's modal host for the dialog.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    BriselVaultSummary* card;
    ModalHost* host;

    // A height of 0: just the card.
    Page(const VantriPortfolio::BriselSummary& summary, bool preview, int width, int height = 0)
    {
        auto* column = new QVBoxLayout(window.get());
        const int margin = Theme::ipx(32);
        column->setContentsMargins(margin, margin, margin, margin);
        card = new BriselVaultSummary(summary, preview, window.get());
        column->addWidget(card);
        column->addStretch(1);
        host = new ModalHost(window.get());
        const int cardHeight = card->hasHeightForWidth() ? card->heightForWidth(width - 2 * margin) : card->sizeHint().height();
        window->resize(width, height > 0 ? height : cardHeight + 2 * margin);
        window->show();
    }
};

} // namespace

Json portalFault(const std::string& method, const std::string& path, int status, const std::string& body, int delayMs,
                 int count)
{
    return Json::objectOf({{"service", "portal"}, {"method", method}, {"path", portal + path}, {"status", status},
                           {"body", body}, {"delay_ms", delayMs}, {"count", count}});
}

bool renderBrisel(AppModel& model, const QString& folder, const LocalTools& tools)
{
    auto client = model.hub().vantri();
    auto session = model.hub().session();
    const auto portalWallet = shots::portalWallet(model.hub().portal());
    if (!client || !session || !portalWallet) return false;
    const std::string wallet = *portalWallet;
    auto snapshotOf = [&] {
        return VantriPortfolio::load(*client->forWallet(wallet), false, 0);
    };
    bool ok = true;

    // The vault card: the seeded holding, the preview of a missing endpoint, and a loss.
    const VantriPortfolio::Snapshot seeded = snapshotOf();
    {
        Page page(seeded.briselSummary, seeded.briselPreview, 1120);
        tools.settle(100);
        ok &= tools.save(*page.window, folder + "/brisel-summary.png");
    }
    tools.control("faults", portalFault("GET", "brisel/holdings", 404, R"({"ok":false,"error":{"message":"Not Found"}})"));
    {
        const VantriPortfolio::Snapshot preview = snapshotOf();
        Page page(preview.briselSummary, preview.briselPreview, 1120);
        tools.settle(100);
        ok &= tools.save(*page.window, folder + "/brisel-summary-preview.png");
    }
    tools.control("faults", portalFault("GET", "brisel/holdings", 200,
                                  R"({"ok":true,"data":{"total_deposited_usd":12500,"current_value_usd":12062.5,)"
                                  R"("returns_usd":-437.5,"returns_pct":-3.5}})"));
    {
        const VantriPortfolio::Snapshot loss = snapshotOf();
        Page page(loss.briselSummary, loss.briselPreview, 1120);
        tools.settle(100);
        ok &= tools.save(*page.window, folder + "/brisel-summary-loss.png");
    }
    // An answer without a holding or the portal's null for none: the card's error.
    tools.control("faults", portalFault("GET", "brisel/holdings", 200, R"({"ok":true})"));
    {
        const VantriPortfolio::Snapshot failed = snapshotOf();
        Page page(failed.briselSummary, failed.briselPreview, 1120);
        if (failed.briselFailed) page.card->setSummary(failed.briselSummary, false, QString::fromUtf8(PortfolioModel::briselErrorText));
        tools.settle(100);
        ok &= tools.save(*page.window, folder + "/brisel-summary-error.png");
    }

    // The dialog over the page, opened afresh for each state.
    const double total = VantriPortfolio::holdings(&seeded.summary);
    Page page(seeded.briselSummary, seeded.briselPreview, 1120, 760);
    Motion::setAnimated(false);
    AppSheet* sheet = BriselRepositionDialog::sheet(page.window.get(), [&] {
        RepositionDialogModel::Services services{model.hub().portal(), wallet};
        return new RepositionDialogModel(std::move(services), total);
    });
    auto open = [&]() -> BriselRepositionDialog* {
        sheet->setPresented(false);
        sheet->setPresented(true);
        return qobject_cast<BriselRepositionDialog*>(page.host->topContent());
    };
    auto ready = [&](BriselRepositionDialog* dialog) {
        return tools.waitFor([dialog] { return !dialog->model().isLoading(); }, 10'000);
    };
    auto confirm = [&](BriselRepositionDialog* dialog) {
        dialog->primaryButton()->click();
        tools.waitFor([dialog] { return !dialog->model().isSubmitting(); }, 10'000);
    };
    // A fresh dialog, ready, with an amount typed.
    auto withAmount = [&](const QString& amount) {
        BriselRepositionDialog* dialog = open();
        ready(dialog);
        type(dialog->amountField(), amount);
        return dialog;
    };
    // Workers may still be on their way (a slow portal): the event loop runs, nothing waits for them.
    auto shot = [&](const char* name) {
        tools.waitFor([] { return false; }, 300);
        ok &= tools.save(*page.window, folder + "/" + name);
    };

    tools.control("faults", portalFault("GET", "brisel/reposition/availability", 503, "", 1500));
    BriselRepositionDialog* dialog = open();
    shot("reposition-loading.png");
    ready(dialog);

    dialog = withAmount(QStringLiteral("250"));
    shot("reposition-ready.png");

    dialog->amountField()->clear();
    dialog->model().setAmount({});
    type(dialog->amountField(), QStringLiteral("1600"));
    shot("reposition-too-big.png");

    tools.control("brisel/availability", Json::objectOf({{"wallet", wallet}, {"in_progress", true}}));
    dialog = open();
    ready(dialog);
    shot("reposition-in-progress.png");

    // Refused by the portal: a reposition started elsewhere after the dialog opened.
    tools.control("brisel/availability", Json::objectOf({{"wallet", wallet}, {"in_progress", false}}));
    dialog = withAmount(QStringLiteral("250"));
    tools.control("brisel/availability", Json::objectOf({{"wallet", wallet}, {"in_progress", true}}));
    confirm(dialog);
    shot("reposition-error.png");
    tools.control("brisel/availability", Json::objectOf({{"wallet", wallet}, {"in_progress", false}}));

    // The signed request went out and nothing readable came back: it may be queued, so the
    // dialog sends nothing more.
    dialog = withAmount(QStringLiteral("250"));
    tools.control("faults", portalFault("POST", "brisel/reposition", 200, std::string(VantriClient::maximumAnswerBytes + 1, ' ')));
    confirm(dialog);
    shot("reposition-no-answer.png");

    // A slow portal: the signed request on its way, then queued.
    dialog = withAmount(QStringLiteral("250"));
    tools.control("faults", portalFault("POST", "brisel/reposition", 200,
                                  R"({"ok":true,"data":{"request_id":"rp-slow","status":"queued","amount_usd":250}})",
                                  2000));
    dialog->primaryButton()->click();
    shot("reposition-submitting.png");
    tools.waitFor([dialog] { return !dialog->model().isSubmitting(); }, 10'000);

    confirm(withAmount(QStringLiteral("250")));
    shot("reposition-queued.png");

    // A portal that serves neither endpoint: the marked preview of availability, and a submission
    // that queued nothing says so.
    tools.control("faults", portalFault("GET", "brisel/reposition/availability", 404, ""));
    tools.control("faults", portalFault("POST", "brisel/reposition", 405, ""));
    confirm(withAmount(QStringLiteral("1200")));
    shot("reposition-missing-endpoint.png");
    sheet->setPresented(false);
    return ok;
}

} // namespace kovra::shots
