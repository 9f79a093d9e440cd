/*
 * Draws a title with a chevron and, on a click, builds a fresh popup of rows under or over the
 * button. setChoices() keeps the stored titles and the menu's actions in step, so one index means
 * the same choice in both and in the popup. A clicked row closes the popup and triggers its
 * action, and the action emits chosen() with that index, so triggering an action from outside
 * takes the same path. The QMenu is not shown here; it holds the actions.
 */
#include "Kit/MenuButton.hpp"

#include <algorithm>

#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

// One entry of the open list: the choice's title, a check mark on the current one.
class ChoiceRow : public QAbstractButton {
public:
    ChoiceRow(const QString& title, bool checked, QWidget* parent) : QAbstractButton(parent), checked_(checked)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        // Repaints the row as the pointer enters or leaves, which the highlight drawn from
        // underMouse() depends on.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        QFontMetrics metrics(Theme::font(13));
        // Leaves more room than paintEvent() takes up: text 100 wide asks for 148 at a scale of
        // one, and painting keeps 148 - 28 - 8 = 112 for it, so a row at its hinted width is not
        // elided.
        return {metrics.horizontalAdvance(text()) + Theme::ipx(12 + 16 + 8 + 12), metrics.height() + Theme::ipx(14)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown())
            Paint::fillStroke(painter, Paint::rounded(QRectF(rect()), Theme::px(6)), Theme::white(isDown() ? 0.08 : 0.05),
                              Qt::transparent);
        const double side = Theme::px(12);
        if (checked_)
            painter.drawPixmap(QPointF(Theme::px(10), (height() - side) / 2),
                               Symbols::pixmap(QStringLiteral("checkmark"), Theme::orange(), side, true, devicePixelRatioF()));
        painter.setFont(Theme::font(13));
        painter.setPen(isEnabled() ? Theme::textPrimary() : Theme::textSecondary());
        const double x = Theme::px(12 + 16);
        painter.drawText(QRectF(x, 0, width() - x - Theme::px(8), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(width() - x - Theme::px(8))));
    }

private:
    bool checked_;
};

// The popup window of the list, opaque since it floats over the page.
class ChoiceList : public QScrollArea {
public:
    explicit ChoiceList(QWidget* parent) : QScrollArea(parent)
    {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        // Each opening makes a new list, so a closed one must delete itself; the button's QPointer
        // then turns null, which is how openList() reports a closed list.
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::NoFrame);
        // Stretches the frame of rows to the viewport's width, so each row can be clicked across
        // the whole list.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Theme::background());
        colours.setColor(QPalette::Base, Theme::background());
        setPalette(colours);
        setAutoFillBackground(true);
        const int m = Theme::ipx(6);
        setViewportMargins(m, m, m, m);
    }
};

} // namespace

// QRect's right() and bottom() are the last pixels inside, hence the + 1 terms. For example, with
// a 400 by 600 window at 0,0, margin 8 and gap 4, a button at 300,500 of 80 by 30 has 58 free
// below and 488 above. A list wanting 120 by 200 therefore opens above at y 500 - 4 - 200 = 296,
// and moves left to x 272 to end at the margin.
QRect MenuButton::listGeometry(const QRect& button, const QSize& wanted, const QRect& bounds, int gap, int margin)
{
    const QRect room = bounds.adjusted(margin, margin, -margin, -margin);
    const int width = std::min(std::max(wanted.width(), button.width()), room.width());
    const int left = std::clamp(button.left(), room.left(), std::max(room.left(), room.right() + 1 - width));
    const int below = room.bottom() + 1 - (button.bottom() + 1 + gap);
    const int above = button.top() - gap - room.top();
    // A tie between the two sides goes below. A list too tall for that side is cut to the room
    // there, and the outer max keeps the height from going negative when the button sits at the
    // window's bottom edge.
    if (wanted.height() <= below || below >= above)
        return {left, button.bottom() + 1 + gap, width, std::max(0, std::min(wanted.height(), below))};
    const int height = std::min(wanted.height(), above);
    return {left, button.top() - gap - height, width, height};
}

void MenuButton::openChoices()
{
    if (menu_->isEmpty()) return;
    if (list_) list_->close();
    auto* list = new ChoiceList(this);
    auto* frame = new QWidget;
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QList<QAction*> actions = menu_->actions();
    for (int i = 0; i < actions.size() && i < titles_.size(); ++i) {
        QAction* action = actions[i];
        auto* row = new ChoiceRow(titles_[i], i == checked_, frame);
        row->setEnabled(enabled_);
        // The list is the connection's context, so the connection ends with it. Closing comes
        // first, so whatever the choice sets off does not run under an open popup; the deletion
        // that follows close() is deferred, so the clicked row outlives its own handler.
        connect(row, &QAbstractButton::clicked, list, [list, action] {
            list->close();
            action->trigger();
        });
        rows->addWidget(row);
    }
    list->setWidget(frame);
    const int m = Theme::ipx(6);
    // The frame's hint covers the rows alone, so the viewport margins on both sides are added. The
    // scroll bar's width is reserved even when none shows, so that a list which has to scroll does
    // not take that width from its titles.
    const QSize wanted = frame->sizeHint() + QSize(2 * m + list->verticalScrollBar()->sizeHint().width(), 2 * m);
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    QWidget* top = window();
    const QRect bounds(top->mapToGlobal(QPoint(0, 0)), top->size());
    list->setGeometry(listGeometry(button, wanted, bounds, Theme::ipx(4), Theme::ipx(8)));
    list_ = list;
    list->show();
}

MenuButton::MenuButton(const QString& title, QWidget* parent) : QAbstractButton(parent), menu_(new QMenu(this))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        openChoices();
    });
}

void MenuButton::setTitle(const QString& title)
{
    if (title == text()) return;
    setText(title);
    updateGeometry();
    update();
}

void MenuButton::setSubtitle(const QString& subtitle)
{
    if (subtitle == subtitle_) return;
    subtitle_ = subtitle;
    updateGeometry();
    update();
}

void MenuButton::setBoxed(bool boxed)
{
    boxed_ = boxed;
    // The box's fill depends on the pointer, so entering and leaving must repaint it.
    setAttribute(Qt::WA_Hover, boxed);
    setSizePolicy(boxed ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void MenuButton::setChoices(const QStringList& titles, int checked, bool enabled)
{
    // Setting the same choices again leaves the existing QAction objects in place, so a refresh
    // that changes nothing does not rebuild the menu.
    if (titles == titles_ && checked == checked_ && enabled == enabled_) return;
    titles_ = titles;
    checked_ = checked;
    enabled_ = enabled;
    menu_->clear();
    for (int i = 0; i < titles.size(); ++i) {
        // Titles come from data (a user's network names): an "&" is a letter, not a shortcut mark.
        QString title = titles[i];
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The index is captured by value, so chosen() reports the position in the list and two
        // entries with equal titles stay distinct. With checked at -1 no action is marked.
        QAction* action = menu_->addAction(title, this, [this, i] { emit chosen(i); });
        action->setCheckable(true);
        action->setChecked(i == checked);
        action->setEnabled(enabled);
    }
}

QSize MenuButton::sizeHint() const
{
    QFontMetrics metrics(Theme::font(13, Theme::Weight::semibold));
    if (boxed_) {
        QFontMetrics small(Theme::font(12));
        const int lines = metrics.height() + (subtitle_.isEmpty() ? 0 : Theme::ipx(2) + small.height());
        const int textWidth = std::max(metrics.horizontalAdvance(text()), small.horizontalAdvance(subtitle_));
        // The width adds up what paintBoxed() lays out: 12 of padding at each end, 8 before the
        // chevron and 12 for the chevron, 44 in all. The 24 in the height is 12 above and 12 below
        // the lines.
        return {textWidth + Theme::ipx(12 + 8 + 12 + 12), lines + Theme::ipx(24)};
    }
    return {metrics.horizontalAdvance(text()) + Theme::ipx(8 + 12 + 16), metrics.height() + Theme::ipx(14)};
}

void MenuButton::paintBoxed(QPainter& painter)
{
    const QRectF box(rect());
    Paint::fillStroke(painter, Paint::rounded(box, Theme::px(10)), Theme::white(underMouse() ? 0.07 : 0.05),
                      Qt::transparent);
    const double pad = Theme::px(12);
    const double side = Theme::px(12);
    const double textWidth = box.width() - 2 * pad - side - Theme::px(8);
    const QFont titleFont = Theme::font(13, Theme::Weight::semibold);
    const QFont subtitleFont = Theme::font(12);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = subtitle_.isEmpty() ? 0 : Theme::px(2) + QFontMetricsF(subtitleFont).height();
    // Centres the two lines as one block. In a box 64 high with a title of 18 and a subtitle of 2
    // + 14, the block is 34 high and starts at 15; without a subtitle the title is centred alone.
    const double top = (box.height() - titleHeight - subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(Theme::textPrimary());
    painter.drawText(QRectF(pad, top, textWidth, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textWidth)));
    if (!subtitle_.isEmpty()) {
        painter.setFont(subtitleFont);
        painter.setPen(Theme::textSecondary());
        // The subtitle is cut in the middle, so its beginning and end both stay readable, while
        // the title above loses its end.
        painter.drawText(QRectF(pad, top + titleHeight + Theme::px(2), textWidth, subtitleHeight - Theme::px(2)),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(subtitle_, Qt::ElideMiddle, int(textWidth)));
    }
    painter.drawPixmap(QPointF(box.width() - pad - side, (box.height() - side) / 2),
                       Symbols::pixmap(QStringLiteral("chevron.down"), Theme::textSecondary(), side, true, devicePixelRatioF()));
    if (hasFocus())
        Paint::fillStrokeRounded(painter, box, Theme::px(10), Qt::transparent, Theme::scaled(Theme::orange(), 0.6));
}

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so a press dims the box, the text, the chevron and the focus
    // ring alike, in both forms.
    if (isDown()) painter.setOpacity(0.7);
    if (boxed_) {
        paintBoxed(painter);
        return;
    }
    const QFont font = Theme::font(13, Theme::Weight::semibold);
    painter.setFont(font);
    painter.setPen(underMouse() ? Theme::textPrimary() : Theme::scaled(Theme::textPrimary(), 0.9));
    const double x = Theme::px(8);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // This form does not elide: the fixed size policy holds the button at its hinted width, which
    // grows with the title.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const double side = Theme::px(12);
    painter.drawPixmap(QPointF(x + textWidth + Theme::px(6), (height() - side) / 2),
                       Symbols::pixmap(QStringLiteral("chevron.down"), Theme::textSecondary(), side, true, devicePixelRatioF()));
    if (hasFocus())
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(6), Qt::transparent, Theme::scaled(Theme::orange(), 0.6));
}

} // namespace kovra
