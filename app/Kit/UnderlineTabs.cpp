/*
 * Lays out checkable buttons in a row and keeps the choice single by hand, without a button group.
 * A click passes through the tab's own check, then setCurrent(), then the signal; a direct call to
 * setCurrent() ends before the signal. Each tab paints itself from its checked, hover and focus
 * states.
 */
#include "Kit/UnderlineTabs.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

constexpr double titleSize = 13.5;
constexpr double barHeight = 2;
constexpr double barGap = 8;

class Tab : public QAbstractButton {
public:
    Tab(const QString& title, const QColor& accent, QWidget* parent) : QAbstractButton(parent), accent_(accent)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // A click does not take focus, so it brings up no focus ring.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Uses the font and the height parts of paintEvent(); if the two differ, the title is
        // clipped or off centre.
        QFontMetrics metrics(Theme::font(titleSize, Theme::Weight::semibold));
        return {metrics.horizontalAdvance(text()) + Theme::ipx(2),
                metrics.height() + Theme::ipx(barGap) + Theme::ipx(barHeight)};
    }

protected:
    // A click on the chosen tab keeps it chosen.
    void nextCheckState() override { setChecked(true); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int bar = Theme::ipx(barHeight);
        const QRect title(0, 0, width(), height() - bar - Theme::ipx(barGap));
        painter.setFont(Theme::font(titleSize, Theme::Weight::semibold));
        painter.setPen(isChecked() || underMouse() ? Theme::textPrimary() : Theme::textSecondary());
        painter.drawText(title, Qt::AlignCenter, text());
        if (isChecked()) painter.fillRect(QRect(0, height() - bar, width(), bar), accent_);
        if (hasFocus())
            Paint::fillStrokeRounded(painter, QRectF(title).adjusted(-2, 0, 2, 0), Theme::px(4), Qt::transparent,
                                     Theme::scaled(Theme::orange(), 0.6));
    }

private:
    QColor accent_;
};

} // namespace

UnderlineTabs::UnderlineTabs(const QStringList& titles, const QColor& accent, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, Theme::ipx(6), 0, 0);
    row->setSpacing(Theme::ipx(22));
    for (int i = 0; i < titles.size(); ++i) {
        auto* tab = new Tab(titles[i], accent, this);
        // The first tab starts chosen, in step with current_ at 0.
        tab->setChecked(i == 0);
        row->addWidget(tab);
        tabs_.push_back(tab);
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            // The choice is stored before the signal, so a listener reading current() gets the new
            // index. Clicking the chosen tab emits again.
            setCurrent(i);
            emit currentChanged(i);
        });
    }
}

QAbstractButton* UnderlineTabs::tab(int index) const
{
    return index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)] : nullptr;
}

void UnderlineTabs::setCurrent(int index)
{
    // An index out of range keeps the present choice; with no titles current() stays 0.
    if (index < 0 || index >= count()) return;
    current_ = index;
    // The tabs are not exclusive by themselves, so the others must be unchecked here.
    for (int i = 0; i < count(); ++i) tabs_[static_cast<std::size_t>(i)]->setChecked(i == index);
}

} // namespace kovra
