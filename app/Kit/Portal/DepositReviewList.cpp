/*
 * Builds the whole review once, in the constructor, from the texts it is given. The title and the
 * signing wallet come first, then one numbered card per row, each made by a helper that leaves out
 * empty optional parts. Nothing is rebuilt afterwards, so another review needs a new list.
 */
#include "Kit/Portal/DepositReviewList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/DataRow.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WarningCard.hpp"

namespace kovra {

namespace {

namespace NP = VantriNewPosition;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QString capitalised(const std::string& role)
{
    QString text = QString::fromStdString(role);
    // The empty check comes first because text[0] needs a character; only the first letter
    // changes, so "spender" becomes "Spender".
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// A role and its value on one line; the value selectable, in the address face when it is one.
DataRow* detail(const QString& label, const QString& value, bool address, QWidget* parent)
{
    auto* row = new DataRow(label, value, parent);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* shown = row->valueLabel();
    // Other values keep the font that DataRow gave them.
    if (address) shown->setFont(Theme::addressFont(12, Theme::Weight::medium));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->labelLabel()->setFont(Theme::font(12));
    return row;
}

QWidget* cardOf(int number, const NP::ReviewRow& row, QWidget* parent)
{
    auto* card = new GlassFrame(12, false, 14, 4, parent);
    card->setObjectName(QStringLiteral("reviewCard"));
    auto* head = new QHBoxLayout;
    head->setSpacing(Theme::ipx(12));
    head->addWidget(makeLabel(QString::number(number) + QStringLiteral(". ") + text(row.label),
                              Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), card));
    head->addStretch(1);
    // Without an amount the head holds only the numbered label, and no "reviewAmount" object
    // exists to be found.
    if (!row.amount.empty()) {
        QLabel* amount = makeLabel(text(row.amount), Theme::font(15, Theme::Weight::bold), Theme::textPrimary(), card);
        amount->setObjectName(QStringLiteral("reviewAmount"));
        amount->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        head->addWidget(amount);
    }
    card->stack()->addLayout(head);
    // The flag comes with the row and no amounts are compared here. The warning goes in straight
    // after the head, so it stands right below the amount it is about.
    if (row.differs)
        card->stack()->addWidget(new WarningCard(QStringLiteral("Not the amount you confirmed"),
                                                 QStringLiteral("You confirmed ") + text(row.confirmed) + QStringLiteral("."),
                                                 Theme::orange(), card));
    for (const auto& address : row.addresses)
        card->stack()->addWidget(detail(capitalised(address.role), text(address.address), true, card));
    if (!row.value.empty()) card->stack()->addWidget(detail(QStringLiteral("Native value"), text(row.value), false, card));
    // Passes true to get the address face, although the value is a function and not an address.
    if (!row.function.empty()) card->stack()->addWidget(detail(QStringLiteral("Function"), text(row.function), true, card));
    // Unlike the parts above, the fee line is added even when its text is empty.
    QLabel* fee = makeLabel(text(row.fee), Theme::font(12), Theme::textSecondary(), card);
    fee->setWordWrap(true);
    card->stack()->addWidget(fee);
    return card;
}

} // namespace

// Keeps its own copy of the review, so review() does not depend on the caller's object staying
// alive.
DepositReviewList::DepositReviewList(const NP::DepositReview& review, QWidget* parent) : QWidget(parent), review_(review)
{
    setObjectName(QStringLiteral("depositReview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(10));
    QLabel* title = makeLabel(text(review.title), Theme::font(13, Theme::Weight::medium), Theme::textSecondary(), this);
    title->setWordWrap(true);
    column->addWidget(title);
    if (!review.wallet.empty()) {
        DataRow* signer = detail(QStringLiteral("Signing wallet"), text(review.wallet), true, this);
        signer->setObjectName(QStringLiteral("reviewWallet"));
        column->addWidget(signer);
    }
    for (std::size_t i = 0; i < review.rows.size(); ++i) {
        // Cards are pushed in row order, so card(0) is the one numbered 1. The list owns them as
        // their Qt parent; cards_ only points to them.
        cards_.push_back(cardOf(static_cast<int>(i + 1), review.rows[i], this));
        column->addWidget(cards_.back());
    }
    column->addStretch(1);
}

QWidget* DepositReviewList::card(int index) const
{
    // The test for a negative index runs before the cast to an unsigned type, where −1 would
    // become a huge number.
    return index >= 0 && index < static_cast<int>(cards_.size()) ? cards_[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace kovra
