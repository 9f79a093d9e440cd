#include "Kit/SegmentedPicker.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

class Segment : public QAbstractButton {
public:
    Segment(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        QFontMetrics metrics(Theme::font(13, Theme::Weight::semibold));
        return {metrics.horizontalAdvance(text()) + Theme::ipx(24), metrics.height() + Theme::ipx(12)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked())
            Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(8),
                                     Theme::white(0.1), Theme::white(0.06));
        else if (underMouse())
            Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(8), Theme::white(0.03), Qt::transparent);
        painter.setFont(Theme::font(13, Theme::Weight::semibold));
        painter.setPen(isChecked() ? Theme::textPrimary() : Theme::textSecondary());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus())
            Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(8), Qt::transparent, Theme::scaled(Theme::orange(), 0.6));
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    int p = Theme::ipx(3);
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(2));
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], this);
        segment->setChecked(i == 0);
        row->addWidget(segment);
        segments_.push_back(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            setCurrent(i);
            emit currentChanged(i);
        });
    }
}

QAbstractButton* SegmentedPicker::segment(int index) const
{
    return index >= 0 && index < count() ? segments_[static_cast<std::size_t>(index)] : nullptr;
}

void SegmentedPicker::setCurrent(int index)
{
    if (index < 0 || index >= count()) return;
    current_ = index;
    for (int i = 0; i < count(); ++i) segments_[static_cast<std::size_t>(i)]->setChecked(i == index);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(10), Theme::surface(),
                             Theme::border());
}

} // namespace kovra
