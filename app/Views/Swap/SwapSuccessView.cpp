/*
 * Builds the success page once, in the constructor, from what the model holds at that moment; the
 * swap doesn't change afterwards, so nothing is redrawn. Without a swap it stops after the empty
 * card. Otherwise it stacks the summary, hash rows and buttons in a panel, connects the buttons to
 * the model, and ends by telling the model that the page is shown.
 */
#include "Views/Swap/SwapSuccessView.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Swap/SwapOutcome.hpp"
#include "Views/Swap/SwapStepsList.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

SwapSuccessView::SwapSuccessView(SwapSuccessModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // The page owns its model, which therefore lives as long as the connections and the `swap`
    // reference below need it.
    model_->setParent(this);
    const auto& swap = model_->swap();
    auto* page = ContentPage::fill(this, swap ? 560 : 920);
    QVBoxLayout* content = page->content();
    if (!swap) {
        content->addWidget(new EmptyCard(std::nullopt, QStringLiteral("No swap result found"),
                                         QStringLiteral("The swap success details are unavailable."), page->column()));
        content->addStretch(1);
        // Leaves before shown(), so the empty page has no title, buttons or notification.
        return;
    }
    connect(page->addTitle(std::nullopt, QStringLiteral("Swap Complete")), &PageTitle::back, model_,
            &SwapSuccessModel::swapAgain);
    auto* panel = new Panel(26, 14, page->column());
    QVBoxLayout* stack = panel->stack();
    auto* check = new QLabel(panel);
    check->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), Theme::green(), Theme::px(52), true,
                                     devicePixelRatioF()));
    check->setFixedSize(Theme::ipx(52), Theme::ipx(52));
    stack->addWidget(check, 0, Qt::AlignHCenter);
    stack->addWidget(new SwapSummaryCard(
        {QString::fromStdString(swap->fromAmount), QString::fromStdString(swap->fromSymbol), swap->fromToken(), swap->fromNetwork()},
        {QString::fromStdString(SwapOutcome::estimatedAmount(*swap)), QString::fromStdString(swap->toSymbol), swap->toToken(),
         swap->toNetwork()},
        panel));
    // The amount on the right is the quote's: said so, never presented as what arrived.
    auto* note = new QLabel(QString::fromStdString(std::string(SwapOutcome::estimateNote)), panel);
    note->setObjectName(QStringLiteral("estimateNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name()));
    stack->addWidget(note);
    // Only the visible text is shortened, by truncate() with 12 and 10; the full hash is passed
    // along as well, for the copy menu.
    for (const auto& row : model_->hashRows())
        stack->addWidget(CopyMenu::detailRow(row.label, QString::fromStdString(WalletTokens::truncate(row.hash.toStdString(), 12, 10)),
                                             CopyMenu::Kind::hash, row.hash, row.explorerURL, panel));
    auto* again = new Button(QStringLiteral("Swap Again"), Button::Kind::primary, panel);
    connect(again, &QAbstractButton::clicked, model_, &SwapSuccessModel::swapAgain);
    stack->addWidget(again);
    // An empty link means no button; openExplorer() works the link out again when clicked.
    if (!model_->explorerLink().isEmpty()) {
        auto* explorer = new Button(QStringLiteral("View on Explorer"), Button::Kind::secondary, panel);
        explorer->setSymbol(QStringLiteral("arrow.up.right.square"));
        connect(explorer, &QAbstractButton::clicked, model_, &SwapSuccessModel::openExplorer);
        stack->addWidget(explorer);
    }
    if (!model_->payoutLink().isEmpty()) {
        auto* payout = new Button(QStringLiteral("View Payout"), Button::Kind::secondary, panel);
        payout->setSymbol(QStringLiteral("arrow.up.right.square"));
        connect(payout, &QAbstractButton::clicked, model_, &SwapSuccessModel::openPayout);
        stack->addWidget(payout);
    }
    content->addWidget(panel);
    content->addStretch(1);
    // Called last and from the constructor, so the notification goes out once per page made, not
    // each time the widget becomes visible.
    model_->shown();
}

} // namespace kovra
