/*
 * Builds the result page once, in the constructor, from values the model fixed when it was
 * created, so there is no redraw. An incomplete handover ends early with an empty card. Otherwise
 * one panel stacks the icon, title, amount, detail rows and buttons; a pending transfer gets
 * another icon and title and an added note.
 */
#include "Views/Wallet/TransferCompleteView.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Wallet/TransferCompleteModel.hpp"

namespace kovra {
TransferCompleteView::TransferCompleteView(TransferCompleteModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // Makes the view the model's parent, so Qt deletes the model along with it and the plain
    // pointer stays valid until then.
    model_->setParent(this);
    // The model gives only web links.
    model_->openLink = [](const QString& link) { QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode)); };

    auto* page = ContentPage::fill(this, 560);
    QVBoxLayout* content = page->content();
    // Titled like every page of the flow, so the result reads as a page of its own.
    connect(page->addTitle(QStringLiteral("Wallet"), QStringLiteral("Transfer Result")), &PageTitle::back, model_,
            &TransferCompleteModel::back);

    // The title's back action is connected above, so it works here too. The return keeps the rows
    // below from being built out of empty values.
    if (!model_->isComplete()) {
        content->addWidget(new EmptyCard(std::nullopt, QStringLiteral("Missing transfer details"),
                                         QStringLiteral("The transfer result is not available. Return to the wallet home page."),
                                         page->column()));
        content->addStretch(1);
        return;
    }

    auto* panel = new Panel(28, 14, page->column());
    QVBoxLayout* stack = panel->stack();
    const bool pending = model_->isPending();
    auto* icon = new QLabel(panel);
    const double side = Theme::px(52);
    // The pixmap is drawn for the screen's pixel ratio so that it stays sharp, while the label
    // keeps its size in logical pixels.
    icon->setPixmap(Symbols::pixmap(pending ? QStringLiteral("clock") : QStringLiteral("checkmark.circle.fill"),
                                    pending ? Theme::orange() : Theme::green(), side, true, devicePixelRatioF()));
    icon->setFixedSize(Theme::ipx(52), Theme::ipx(52));
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = makeLabel(model_->title(), Theme::font(12, Theme::Weight::semibold), Theme::orange(), panel);
    title->setObjectName(QStringLiteral("resultTitle"));
    stack->addWidget(title, 0, Qt::AlignHCenter);
    auto* amount = makeLabel(model_->amountText(), Theme::font(26, Theme::Weight::bold), Theme::textPrimary(), panel);
    // A long amount wraps inside the panel rather than widening it.
    amount->setWordWrap(true);
    amount->setAlignment(Qt::AlignCenter);
    stack->addWidget(amount);
    if (pending) {
        auto* note = makeLabel(model_->note(), Theme::font(13), Theme::textSecondary(), panel);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        stack->addWidget(note);
    }
    stack->addWidget(new DetailRow(QStringLiteral("Approx. Value"), model_->approxValue(), panel));
    // The total is shown only along with the creation cost: a total handed over alone adds no row.
    if (!model_->accountCreation().isEmpty()) {
        stack->addWidget(new DetailRow(QStringLiteral("Token Account Creation"), model_->accountCreation(), panel));
        if (!model_->totalCost().isEmpty())
            stack->addWidget(new DetailRow(QStringLiteral("Total Cost"), model_->totalCost(), panel));
    }
    stack->addWidget(CopyMenu::detailRow(QStringLiteral("Recipient"), model_->recipientShort(), CopyMenu::Kind::address,
                                 model_->recipient(), model_->recipientExplorerURL(), panel));
    stack->addWidget(CopyMenu::detailRow(QStringLiteral("Transaction Hash"), model_->hashShort(), CopyMenu::Kind::hash, model_->hash(),
                                 model_->hashExplorerURL(), panel));
    auto* home = new Button(QStringLiteral("Back to Wallet"), Button::Kind::primary, panel);
    // Goes to the same slot as the title's back action, so both leave the page only while the
    // session is unlocked.
    connect(home, &QAbstractButton::clicked, model_, &TransferCompleteModel::back);
    stack->addWidget(home);
    // Without a web link the page ends with the button back to the wallet.
    if (model_->showsExplorerButton()) {
        auto* explorer = new Button(QStringLiteral("View on Explorer"), Button::Kind::secondary, panel);
        explorer->setSymbol(QStringLiteral("arrow.up.right.square"));
        connect(explorer, &QAbstractButton::clicked, model_, &TransferCompleteModel::openExplorer);
        stack->addWidget(explorer);
    }
    content->addWidget(panel);
    // The stretch takes up the spare height, so the panel is not pulled taller than its content.
    content->addStretch(1);
}

} // namespace kovra
