/*
 * Measures a line of plain text once and keeps the size until its text or font changes. Both size
 * hints read that one stored size, and labels the shortcut cannot measure go to QLabel instead.
 */
#include "Kit/LineLabel.hpp"

#include "Kit/PageKit.hpp"

namespace kovra {

LineLabel::LineLabel(QWidget* parent) : QLabel(parent)
{
    // QLabel starts with Qt::AutoText, which measuresAsQLabel() turns down, so without this line
    // the stored size would never be used.
    setTextFormat(Qt::PlainText);
}

bool LineLabel::measuresAsQLabel() const
{
    return text().isEmpty() || wordWrap() || textFormat() != Qt::PlainText || margin() != 0 || indent() > 0 || frameWidth() != 0
           || buddy();
}

QSize LineLabel::sizeHint() const
{
    if (measuresAsQLabel()) return QLabel::sizeHint();
    ensurePolished();
    if (!valid_ || measuredText_ != text() || measuredFont_ != font()) {
        // As QLabel measures an unwrapped line: its text's box in a wide rectangle, without the
        // centring (which only moves the box), plus the margins.
        const QMargins margins = contentsMargins();
        const int width = 2000 - margins.left() - margins.right();
        const int flags = static_cast<int>(alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter));
        const QRect box = fontMetrics().boundingRect(0, 0, width, 2000, flags, text());
        measured_ = box.size().grownBy(margins);
        measuredText_ = text();
        measuredFont_ = font();
        valid_ = true;
    }
    // The minimum size is applied outside the stored value, so a changed minimum counts at once
    // without measuring the text again.
    return measured_.expandedTo(minimumSize());
}

QSize LineLabel::minimumSizeHint() const
{
    return measuresAsQLabel() ? QLabel::minimumSizeHint() : sizeHint();
}

QLabel* makeLineLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new LineLabel(parent);
    label->setText(text);
    label->setFont(font);
    setLabelColour(label, colour);
    return label;
}

} // namespace kovra
