/*
 * Keeps a stack of presented modals and draws the last one over a dimmed backdrop inside the
 * window. An AppSheet finds the host through its presenter, builds its content and hands it over
 * with add(); remove() takes it out, and both end in showTop(), which settles what is shown, where
 * the focus goes and which way the fade runs. One value, progress_, drives the backdrop, the
 * content's opacity and its scale. Clicks, Escape and the content's own close action go back
 * through the sheet, so its presented state and the host's list change together.
 */
#include "Kit/ModalHost.hpp"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Kit/Button.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// Shared by the frame's outline and the shadow the host paints behind it; the two must agree or
// the shadow shows at the corners.
constexpr double modalRadius = 20;

bool isWithin(const QWidget* widget, const QWidget* ancestor)
{
    for (auto* w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// Where the keyboard goes when a modal opens: its first text field, else its primary button, else
// its first control, else the frame itself.
QWidget* firstFocus(QWidget* frame)
{
    QWidget* primary = nullptr;
    QWidget* control = nullptr;
    for (QWidget* w : frame->findChildren<QWidget*>()) {
        // Visibility is judged relative to the frame, so a control on a hidden page is passed over
        // even though the whole window may not be on screen yet.
        if (!w->isVisibleTo(frame) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        // This attribute marks widgets that take typed text. Such a field wins at once, even if a
        // primary button came before it.
        if (w->testAttribute(Qt::WA_InputMethodEnabled)) return w;
        auto* button = qobject_cast<Button*>(w);
        if (!primary && button && button->kind() == Button::Kind::primary) primary = w;
        if (!control) control = w;
    }
    return primary ? primary : control ? control : frame;
}

// The rounded frame a modal's content sits in.
class ModalFrame : public QWidget {
public:
    ModalFrame(QWidget* content, QWidget* parent) : QWidget(parent)
    {
        // Keys typed while the modal shows land here at least, never behind it.
        setFocusPolicy(Qt::StrongFocus);
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(content);
        content->setParent(this);
        // setParent() hides a widget, so the content has to be shown after it.
        content->show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(modalRadius), Theme::background(), Theme::white(0.1));
    }
};

} // namespace

ModalHost::ModalHost(QWidget* window) : QWidget(window), fade_(new QVariantAnimation(this))
{
    // of() searches for this name among the window's direct children; with another name or parent
    // no sheet would find its host.
    setObjectName(QStringLiteral("modalHost"));
    setGeometry(window->rect());
    hide();
    window->installEventFilter(this);
    fade_->setDuration(180);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        if (shownFrame_) {
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(shownFrame_->graphicsEffect()))
                effect->setOpacity(progress_);
        }
        layoutTop();
        update();
    });
    // A fade that is stopped early does not come here. The entries are checked because a fade in
    // ends here as well, and the effect is dropped once the content is fully opaque, so it is then
    // drawn directly.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (entries_.isEmpty()) hide();
        if (shownFrame_) shownFrame_->setGraphicsEffect(nullptr);
    });
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setContext(Qt::WindowShortcut);
    connect(cancel, &QShortcut::activated, this, &ModalHost::escape);
    // While a modal shows, the keyboard stays in it: focus that leaves it for anything behind (Tab
    // past its last control, a widget asking for focus) comes back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus that goes nowhere or to another window, such as a popup list opened from the
        // modal, is left alone; pulling it back would take the keyboard from that popup.
        if (!shownFrame_ || !now || now->window() != this->window() || isWithin(now, shownFrame_)) return;
        firstFocus(shownFrame_)->setFocus(Qt::TabFocusReason);
    });
}

ModalHost* ModalHost::of(const QWidget* widget)
{
    if (!widget) return nullptr;
    return widget->window()->findChild<ModalHost*>(QStringLiteral("modalHost"), Qt::FindDirectChildrenOnly);
}

void ModalHost::setArea(QWidget* area)
{
    if (area_) area_->removeEventFilter(this);
    area_ = area;
    if (area_) area_->installEventFilter(this);
    layoutTop();
}

QRect ModalHost::modalRect() const
{
    if (!area_ || !area_->isVisible()) return rect();
    // The area is mapped to the window first and then shifted by the host's own position, since
    // the host paints and places frames in its own coordinates.
    return QRect(area_->mapTo(window(), QPoint(0, 0)) - pos(), area_->size());
}

int ModalHost::maximumModalHeight() const
{
    // At a scale of one, an area 600 high allows 552, while one 220 high gives 200 rather than
    // 172, so the modal may then reach past the area.
    return std::max(modalRect().height() - Theme::ipx(48), Theme::ipx(200));
}

QString ModalHost::topId() const
{
    return entries_.isEmpty() ? QString() : entries_.last().id;
}

QWidget* ModalHost::topContent() const
{
    return entries_.isEmpty() ? nullptr : entries_.last().content.data();
}

bool ModalHost::isTopLocked() const
{
    return !entries_.isEmpty() && entries_.last().locked;
}

// The result points into entries_, so it must be used before an entry is added or removed.
ModalHost::Entry* ModalHost::entryHolding(const QWidget* inside)
{
    for (auto& entry : entries_)
        for (auto* w = inside; w; w = w->parentWidget())
            if (w == entry.frame) return &entry;
    return nullptr;
}

void ModalHost::dismissFrom(QWidget* inside)
{
    auto* host = of(inside);
    if (!host || host->entries_.isEmpty()) return;
    // A close action in a modal that waits under another is ignored, so it cannot take its own
    // modal out from beneath the shown one.
    if (host->entryHolding(inside) != &host->entries_.last()) return;
    host->entries_.last().sheet->dismiss();
}

void ModalHost::setLocked(QWidget* inside, bool locked)
{
    auto* host = of(inside);
    if (!host) return;
    if (auto* entry = host->entryHolding(inside)) entry->locked = locked;
}

void ModalHost::escape()
{
    if (entries_.isEmpty() || entries_.last().locked) return;
    entries_.last().sheet->dismiss();
}

void ModalHost::add(AppSheet* sheet, QWidget* content)
{
    auto* frame = new ModalFrame(content, this);
    frame->hide();
    entries_.append({sheet, sheet->id(), frame, content, false});
    showTop(true);
}

void ModalHost::remove(AppSheet* sheet)
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].sheet != sheet) continue;
        auto entry = entries_.takeAt(i);
        // The removal is often asked for by a button inside this frame, so the frame must outlive
        // that button's handler. It also leaves showTop() a live frame to hide.
        if (entry.frame) entry.frame->deleteLater();
        break;
    }
    showTop(true);
}

void ModalHost::showTop(bool animate)
{
    QWidget* top = entries_.isEmpty() ? nullptr : entries_.last().frame.data();
    for (const auto& entry : entries_)
        if (entry.frame && entry.frame != top) entry.frame->hide();
    bool wasShowing = shownFrame_ != nullptr || (isVisible() && progress_ > 0);
    // Removing a modal that waits underneath ends here and leaves the shown one undisturbed. A
    // null top goes on, since closing the last modal has work to do.
    if (top == shownFrame_ && top) return;
    // The keyboard goes back where it was once the last modal closes.
    if (top && !shownFrame_) {
        QWidget* focus = QApplication::focusWidget();
        // Recorded when the first modal opens and not for those stacked on it, whose focus lies
        // inside the host and would be no place to return to.
        returnFocus_ = focus && focus->window() == window() && !isWithin(focus, this) ? focus : nullptr;
    }
    if (shownFrame_ && shownFrame_ != top) shownFrame_->hide();
    // A modal that takes the place of one with the same id replaces it without a transition.
    QString topId = entries_.isEmpty() ? QString() : entries_.last().id;
    // Sheets that keep the default id share it, so one of them presented over another appears at
    // once.
    if (top && shownFrame_ && topId == shownId_) animate = false;
    // Must be set before the focus moves below: the focusChanged handler reads it, and would pull
    // the focus back into the closing modal if it still named the old frame.
    shownFrame_ = top;
    shownId_ = topId;

    if (!top) {
        if (returnFocus_ && returnFocus_->isVisible() && returnFocus_->isEnabled())
            returnFocus_->setFocus(Qt::OtherFocusReason);
        returnFocus_ = nullptr;
        // Fade the backdrop out, then hide.
        if (animate && Motion::animated() && isVisible()) {
            fade_->stop();
            // Starts from the present value, so a modal closed halfway through its entrance fades
            // from there instead of jumping to full darkness. The host stays visible and keeps
            // taking clicks until the fade finishes.
            fade_->setStartValue(progress_);
            fade_->setEndValue(0.0);
            fade_->start();
        } else {
            progress_ = 0;
            hide();
        }
        return;
    }
    setGeometry(parentWidget()->rect());
    show();
    raise();
    top->show();
    top->raise();
    if (animate && Motion::animated()) {
        auto* effect = new QGraphicsOpacityEffect(top);
        effect->setOpacity(0);
        top->setGraphicsEffect(effect);
        fade_->stop();
        // The backdrop stays when one modal replaces another; the content enters afresh.
        fade_->setStartValue(wasShowing ? std::min(progress_, 0.4) : 0.0);
        fade_->setEndValue(1.0);
        fade_->start();
    } else {
        fade_->stop();
        progress_ = 1;
    }
    layoutTop();
    update();
    // Comes last because a hidden widget cannot take the focus.
    firstFocus(top)->setFocus(Qt::OtherFocusReason);
}

void ModalHost::layoutTop()
{
    if (!shownFrame_) return;
    auto area = modalRect();
    QSize hint = shownFrame_->sizeHint();
    int width = std::min(hint.width(), std::max(area.width(), Theme::ipx(200)));
    int height = std::min(hint.height(), maximumModalHeight());
    // Entering, the content grows from 97 % about its centre.
    double scale = 0.97 + 0.03 * std::clamp(progress_, 0.0, 1.0);
    int w = static_cast<int>(width * scale);
    int h = static_cast<int>(height * scale);
    // With a hint of 400 by 300 in an area 1000 by 700, the frame starts at 388 by 291, placed
    // 306,204 into the area, and ends at 400 by 300. The centre holds because the offset is worked
    // out from the scaled size.
    shownFrame_->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

bool ModalHost::event(QEvent* event)
{
    // The shown modal's content asked for another size (a message appeared, a step changed).
    if (event->type() == QEvent::LayoutRequest) layoutTop();
    return QWidget::event(event);
}

bool ModalHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutTop();
    } else if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        layoutTop();
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        // A child added to the window is stacked above its siblings, so the host has to rise again
        // to keep covering them.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    double p = std::clamp(progress_, 0.0, 1.0);
    painter.fillRect(rect(), Theme::black(0.55 * p));
    // The host paints the shadow because a frame cannot draw outside its own rectangle.
    if (shownFrame_ && shownFrame_->isVisible())
        Paint::shadow(painter, shownFrame_->geometry(), Theme::px(modalRadius), Theme::px(40), Theme::px(20), 0.5 * p);
}

void ModalHost::mousePressEvent(QMouseEvent* event)
{
    // Every click outside the modal lands here: nothing behind the backdrop can be clicked.
    event->accept();
    if (!entries_.isEmpty() && !entries_.last().locked) entries_.last().sheet->dismiss();
}

QString AppSheet::defaultId()
{
    return QStringLiteral("app-sheet");
}

AppSheet::AppSheet(QWidget* presenter, Builder content, const QString& id)
    : QObject(presenter), presenter_(presenter), content_(std::move(content)), id_(id)
{
}

AppSheet::~AppSheet()
{
    // A sheet destroyed while presented takes its modal with it, without emitting
    // presentedChanged(). The pointer is null if the host went first.
    if (host_) host_->remove(this);
}

void AppSheet::setPresented(bool presented)
{
    if (presented == presented_) return;
    if (presented) {
        host_ = ModalHost::of(presenter_);
        // Without a host or a builder the sheet stays unpresented and emits nothing, so a caller
        // that needs to know must ask isPresented().
        if (!host_ || !content_) return;
        presented_ = true;
        host_->add(this, content_());
    } else {
        presented_ = false;
        if (host_) host_->remove(this);
    }
    emit presentedChanged(presented_);
}

void AppSheet::present(Builder content)
{
    content_ = std::move(content);
    if (presented_) {
        if (host_) host_->remove(this);
        // Cleared without a signal so that setPresented() does not return early; listeners get a
        // single presentedChanged(true) for the replacement.
        presented_ = false;
    }
    setPresented(true);
}

void AppSheet::setId(const QString& id)
{
    if (id == id_) return;
    id_ = id;
    if (!presented_ || !host_) return;
    host_->remove(this);
    // add() appends, so a sheet that was waiting under another comes to the top with its new
    // content, unlocked. It counts as presented throughout, so no signal is sent.
    host_->add(this, content_());
}

} // namespace kovra
