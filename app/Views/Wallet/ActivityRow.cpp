/*
 * Builds a clickable card from one history record, read once in the constructor into two labels on
 * the left and two on the right. The record is not kept, so a changed record needs a new row. The
 * labels let the mouse through, which leaves hover, press and click to the row, and paintEvent
 * draws the card behind them.
 */
#include "Views/Wallet/ActivityRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Wallet/WalletActivity.hpp"
#include "Wallet/WalletDates.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

ActivityRow::ActivityRow(const Json& record, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString title = QString::fromStdString(WalletActivity::headline(record));
    // The button's own text is never set, so a screen reader needs the title given here.
    setAccessibleName(title);

    auto* row = new QHBoxLayout(this);
    const int p = Theme::ipx(14);
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(12));

    auto* left = new QVBoxLayout;
    left->setSpacing(Theme::ipx(3));
    title_ = makeLabel(title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this);
    counterparty_ = makeLabel(QString::fromStdString(WalletTokens::truncate(WalletActivity::counterparty(record), 8, 6)),
                              Theme::monoFont(12), Theme::textSecondary(), this);
    left->addWidget(title_);
    left->addWidget(counterparty_);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(Theme::ipx(3));
    status_ = makeLabel(QString::fromStdString(WalletActivity::status(record)), Theme::font(14, Theme::Weight::semibold),
                        Theme::textPrimary(), this);
    time_ = makeLabel(QString::fromStdString(WalletDates::time(record.find("timestamp"))), Theme::font(12),
                      Theme::textSecondary(), this);
    right->addWidget(status_, 0, Qt::AlignRight);
    right->addWidget(time_, 0, Qt::AlignRight);
    row->addLayout(right);
    for (QLabel* label : {title_, counterparty_, status_, time_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ActivityRow::sizeHint() const
{
    // The button does not measure its labels, so the layout does; with the fixed vertical policy
    // this also decides the row's height.
    return layout()->sizeHint();
}

void ActivityRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Paint::fillStrokeRounded(painter, box, Theme::px(14), Theme::surface(), Theme::border());
    // Drawn after the surface, which would otherwise cover the tint. isDown() is tested as well as
    // the pointer because the keyboard can hold the button down while the mouse is elsewhere.
    if (underMouse() || isDown())
        Paint::fillStroke(painter, Paint::rounded(box, Theme::px(14)), Theme::white(isDown() ? 0.04 : 0.02), Qt::transparent);
}

} // namespace kovra
