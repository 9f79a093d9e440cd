/*
 * Shows the token picker by rebuilding its whole body on each change of the model. The constructor
 * makes the lasting parts, the title and the trailing stretch, and render() swaps the body between
 * them for placeholders, token rows or the empty card. A click on a row goes to the model's
 * pick().
 */
#include "Views/Wallet/SelectTokenView.hpp"

#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Kit/TokenRow.hpp"
#include "Views/Wallet/SelectTokenModel.hpp"

namespace kovra {

SelectTokenView::SelectTokenView(SelectTokenModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    auto* page = ContentPage::fill(this, 640);
    content_ = page->content();
    connect(page->addTitle(QStringLiteral("Wallet"), QStringLiteral("Select Token")), &PageTitle::back, model_,
            &SelectTokenModel::back);
    content_->addStretch(1);
    connect(model_, &SelectTokenModel::changed, this, &SelectTokenView::render);
    // The model starts loading in its own constructor, before this view could connect, so its
    // present state is drawn here.
    render();
}

void SelectTokenView::render()
{
    if (body_) {
        // Out of the tree at once (a row may be the sender of the click being handled).
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    auto* body = new QWidget(content_->parentWidget());
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(10));
    if (model_->isLoading()) {
        for (int i = 0; i < 4; ++i) stack->addWidget(new Skeleton(64, std::nullopt, body));
    } else if (!model_->groups().empty()) {
        // Several networks: each under its name, as the wallet home groups its filter.
        const bool named = model_->groups().size() > 1;
        for (const auto& group : model_->groups()) {
            if (named) stack->addWidget(makeLabel(group.network, Theme::font(14, Theme::Weight::semibold), Theme::textSecondary(), body));
            // Each row's callback holds its own copy of the token, since the model rebuilds its
            // groups while rows are still on screen.
            for (const Json& token : group.tokens)
                stack->addWidget(new TokenRow(token, [this, token] { model_->pick(token); }, body));
        }
    } else {
        stack->addWidget(new EmptyCard(QStringLiteral("bitcoinsign.circle"), QStringLiteral("No tokens available"),
                                       QStringLiteral("Import a token or switch networks to see transferable balances."), body));
    }
    body_ = body;
    // The old body has left the layout by now, so the new one takes the same place ahead of the
    // stretch.
    content_->insertWidget(1, body_);
}

} // namespace kovra
