/*
 * Shows the active positions as a column of cards, or a single state card in their place. The
 * constructor builds the fixed parts once; render() then runs at each changed signal, picks
 * between the two and makes the position cards anew. Taps, Retry and the back arrow go to the
 * model, which does the loading and navigation.
 */
#include "Views/Positions/PositionsActiveView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/VantriHero.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Theme.hpp"
#include "Views/Positions/PositionWidgets.hpp"
#include "Views/Positions/PositionsActiveModel.hpp"

namespace kovra {

PositionsActiveView::PositionsActiveView(PortalHost& host, PositionsActiveModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model ? model : new PositionsActiveModel(host, Clock::system(), this))
{
    QVBoxLayout* content = positionPage(this, snapshot, &back_);
    content->addWidget(new VantriHero(QStringLiteral("Active Positions"), QStringLiteral("Positions"),
                                      QStringLiteral("Current value and PnL for active Vantri positions.")));
    stateCard_ = emptyCard(&stateText_);
    retry_ = new Button(QStringLiteral("Retry"), Button::Kind::small);
    stateCard_->stack()->addWidget(retry_, 0, Qt::AlignLeft);
    content->addWidget(stateCard_);
    // The cards get a container of their own, so that clearing them leaves the hero and the state
    // card in place.
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(Theme::ipx(10));
    content->addWidget(list_);
    content->addStretch(1);

    connect(model_, &PositionsActiveModel::changed, this, &PositionsActiveView::render);
    connect(back_, &QAbstractButton::clicked, model_, &PositionsActiveModel::back);
    connect(retry_, &QAbstractButton::clicked, model_, &PositionsActiveModel::load);
    render();
    // A model passed in is not loaded here; its owner decides when.
    if (!model) model_->load();
}

void PositionsActiveView::render()
{
    const PositionsActiveModel& m = *model_;
    // Loading, failure and an empty list all count as not filled and share the state card; they
    // differ in its text, and only a failure offers Retry.
    const bool filled = !m.loading() && m.error().isEmpty() && !m.positions().empty();
    stateCard_->setVisible(!filled);
    retry_->setVisible(!m.loading() && !m.error().isEmpty());
    stateText_->setText(m.loading()            ? QString::fromLatin1(PositionsActiveModel::loadingText)
                        : !m.error().isEmpty() ? m.error()
                                               : QString::fromLatin1(PositionsActiveModel::emptyText));
    // Cleared before the early return, so cards of an earlier list do not outlive it while a load
    // runs or after it fails.
    clearLayout(rows_);
    list_->setVisible(filled);
    if (!filled) return;
    const auto cards = m.cards();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& c = cards[i];
        auto* card = new TapCard(16, 12);
        card->setObjectName(QStringLiteral("positionCard"));
        auto* row = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->setSpacing(Theme::ipx(3));
        left->addWidget(makeLabel(c.title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()));
        left->addWidget(makeLabel(c.age, Theme::font(12), Theme::textSecondary()));
        auto* right = new QVBoxLayout;
        right->setSpacing(Theme::ipx(3));
        right->addWidget(makeLabel(c.value, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()), 0,
                         Qt::AlignRight);
        right->addWidget(makeLabel(c.pnl, Theme::font(12),
                                   c.pnlPositive ? Theme::Portal::positive() : Theme::Portal::negative()),
                         0, Qt::AlignRight);
        row->addLayout(left);
        row->addStretch(1);
        row->addLayout(right);
        card->stack()->addLayout(row);
        // The index is captured by value and matches the model's list, since cards() keeps its
        // order: a tap on the second card calls open(1). Each change of the model draws the cards
        // again with fresh indices.
        connect(card, &TapCard::clicked, model_, [this, i] { model_->open(i); });
        rows_->addWidget(card);
    }
}

} // namespace kovra
