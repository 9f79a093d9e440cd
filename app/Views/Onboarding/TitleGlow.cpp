#include "Views/Onboarding/TitleGlow.hpp"

#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "Kit/Paint.hpp"

namespace kovra {

TitleGlow::TitleGlow(QLabel* title, const QColor& colour, double blur, QWidget* parent)
    : QWidget(parent), title_(title), colour_(colour), blur_(blur)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString()); // decoration only
    title_->installEventFilter(this);
    stackUnder(title_);
    // Placed once the title has been laid out. A title in a column gets the size it asks for, so
    // its picture can be drawn from now on, while the rest of the window is made; were the size
    // to come out otherwise, that size is drawn then.
    picture_.prepare(look(title_->sizeHint()), &TitleGlow::draw);
    setVisible(title_->isVisibleTo(parent));
}

int TitleGlow::margin() const
{
    return static_cast<int>(std::ceil(blur_));
}

TitleGlow::Look TitleGlow::look(const QSize& size) const
{
    return {title_->text(),
            title_->font().toString(),
            static_cast<int>(title_->alignment()),
            size,
            devicePixelRatioF(),
            colour_.rgba(),
            blur_};
}

QImage TitleGlow::draw(const Look& look)
{
    const int margin = static_cast<int>(std::ceil(look.blur));
    const QSize size = look.size.grownBy(QMargins(margin, margin, margin, margin));
    QImage letters(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
    if (letters.isNull()) return letters;
    letters.setDevicePixelRatio(look.ratio);
    letters.fill(Qt::transparent);
    {
        QPainter painter(&letters);
        QFont font;
        font.fromString(look.font);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Where the title's own paint puts its letters.
        painter.drawText(QRectF(QPointF(margin, margin), QSizeF(look.size)), look.alignment, look.text);
    }
    return Paint::glow(letters, look.blur * look.ratio, QColor::fromRgba(look.colour));
}

bool TitleGlow::hasPicture() const
{
    return picture_.holds(look(title_->size()));
}

void TitleGlow::follow()
{
    setGeometry(title_->geometry().marginsAdded(QMargins(margin(), margin(), margin(), margin())));
    // Drawn on a worker while the window is still being laid out; a later look replaces an earlier
    // one not drawn yet.
    if (!title_->size().isEmpty()) picture_.prepare(look(title_->size()), &TitleGlow::draw);
}

bool TitleGlow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == title_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FontChange:
            follow();
            break;
        case QEvent::Show: show(); break;
        case QEvent::Hide: hide(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TitleGlow::paintEvent(QPaintEvent*)
{
    if (title_->size().isEmpty()) return;
    QPainter(this).drawImage(QPointF(0, 0), picture_.picture(look(title_->size()), &TitleGlow::draw));
}

} // namespace kovra
