/*
 * Draws the details page by rebuilding its body whenever the model reports a change. The
 * constructor lays out the title and wires the model to the clipboard and the browser; render()
 * then swaps in one of three bodies: skeleton rows while loading, an empty card when there is no
 * record, or the panel of rows and buttons. Clicks go straight to the model, and a body keeps the
 * texts it was built with until the next render.
 */
#include "Views/Wallet/TransactionDetailsView.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Wallet/TransactionDetailsModel.hpp"

namespace kovra {
TransactionDetailsView::TransactionDetailsView(TransactionDetailsModel* model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // Qt deletes children with their parent, so the model ends with this view.
    model_->setParent(this);
    model_->copyText = CopyMenu::copyText;
    // The model gives only web links.
    model_->openLink = [](const QString& link) { QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode)); };

    auto* page = ContentPage::fill(this, 560);
    content_ = page->content();
    connect(page->addTitle(QStringLiteral("Wallet"), QStringLiteral("Transaction Details")), &PageTitle::back,
            model_, &TransactionDetailsModel::back);
    content_->addStretch(1);
    connect(model_, &TransactionDetailsModel::changed, this, &TransactionDetailsView::render);
    // Fills the page at once, without waiting for the first changed().
    render();
}

void TransactionDetailsView::render()
{
    if (body_) {
        body_->hide();
        // Taking the parent away also takes the old body out of the layout at once, while
        // deleteLater() puts off the deletion until the event loop, so a child still handling an
        // event is not destroyed under it.
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    QWidget* column = content_->parentWidget();
    if (model_->isLoading()) {
        auto* panel = new Panel(20, 14, column);
        for (int i = 0; i < 4; ++i) panel->stack()->addWidget(new Skeleton(38, std::nullopt, panel));
        body_ = panel;
    } else if (!model_->transaction()) {
        body_ = new EmptyCard(std::nullopt, QStringLiteral("No transaction data"),
                              QStringLiteral("The selected transaction could not be found."), column);
    } else {
        auto* panel = new Panel(20, 14, column);
        QVBoxLayout* stack = panel->stack();
        auto* status = new DetailRow(QStringLiteral("Status"), model_->status(), panel);
        status->setObjectName(QStringLiteral("status"));
        stack->addWidget(status);
        stack->addWidget(new DetailRow(QStringLiteral("Network"), model_->network(), panel));
        // Fee and total hang on the amount: without one, all three rows are left out. The total
        // can be missing by itself, as when fee and amount are in different coins.
        if (!model_->amount().isEmpty()) {
            stack->addWidget(new DetailRow(QStringLiteral("Amount"), model_->amount(), panel));
            stack->addWidget(new DetailRow(QStringLiteral("Network Fee"), model_->fee(), panel));
            if (!model_->total().isEmpty()) stack->addWidget(new DetailRow(QStringLiteral("Total"), model_->total(), panel));
        }
        stack->addWidget(CopyMenu::detailRow(QStringLiteral("From"), model_->fromShort(), CopyMenu::Kind::address, model_->from(),
                                     model_->fromExplorerURL(), panel));
        // "From" has a row even when it is empty, while an empty "To" or hash drops its row.
        if (!model_->to().isEmpty())
            stack->addWidget(CopyMenu::detailRow(QStringLiteral("To"), model_->toShort(), CopyMenu::Kind::address, model_->to(),
                                         model_->toExplorerURL(), panel));
        if (!model_->hash().isEmpty())
            stack->addWidget(CopyMenu::detailRow(QStringLiteral("Transaction Hash"), model_->hashShort(), CopyMenu::Kind::hash,
                                         model_->hash(), model_->hashExplorerURL(), panel));
        stack->addWidget(new DetailRow(QStringLiteral("Date"), model_->date(), panel));
        if (model_->showsCopyHash()) {
            auto* copy = new Button(QStringLiteral("Copy Hash"), Button::Kind::secondary, panel);
            copy->setSymbol(QStringLiteral("doc.on.doc"));
            connect(copy, &QAbstractButton::clicked, model_, &TransactionDetailsModel::copyHash);
            stack->addWidget(copy);
        }
        // Decided by the same link that openExplorer() opens, so a visible button has somewhere to
        // go.
        if (model_->showsExplorerButton()) {
            auto* explorer = new Button(QStringLiteral("View on Explorer"), Button::Kind::primary, panel);
            explorer->setSymbol(QStringLiteral("arrow.up.right.square"));
            connect(explorer, &QAbstractButton::clicked, model_, &TransactionDetailsModel::openExplorer);
            stack->addWidget(explorer);
        }
        body_ = panel;
    }
    // A fixed index puts each new body in the slot the old one left, whichever kind it is.
    content_->insertWidget(1, body_);
}

} // namespace kovra
