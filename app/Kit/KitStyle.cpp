/*
 * Wraps the platform style to postpone standard icons and to strip marked line edits of their
 * decoration. standardIcon hands out an icon whose engine holds only a recipe; the first question
 * put to that engine runs it and keeps the result. For line edits, a property set by makeBare is
 * looked up in three style hooks, which between them drop the panel, the extra size and the inset
 * of the text. Everything else goes to the base style.
 */
#include "Kit/KitStyle.hpp"

#include <functional>
#include <optional>

#include <QApplication>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace kovra {

namespace {

// An icon that is made on first use; every question about it is answered by the made icon.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Even this check makes the icon, since only the made icon knows whether it is empty.
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("kovra.deferred"); }
    // The copy takes the made icon along if there is one; otherwise it makes its own when first
    // asked.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    QIcon& icon()
    {
        // An empty result is kept as well, so the recipe runs at most once per engine.
        if (!icon_) icon_ = make_ ? make_() : QIcon();
        return *icon_;
    }

    std::function<QIcon()> make_;
    std::optional<QIcon> icon_;
};

bool isBare(const QWidget* widget)
{
    // Reads the mark as a dynamic property, so an unmarked widget yields an invalid value and
    // counts as not bare.
    return widget && widget->property(KitStyle::bareLineEdit).toBool();
}

} // namespace

void KitStyle::makeBare(QLineEdit& edit)
{
    edit.setFrame(false);
    edit.setProperty(bareLineEdit, true);
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == PE_PanelLineEdit && isBare(widget)) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const
{
    // The contents' size is returned as it came, with no room added for a frame that isn't drawn.
    if (type == CT_LineEdit && isBare(widget)) return size;
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect KitStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    // The text gets the whole rect, in step with the size above.
    if (element == SE_LineEditContents && isBare(widget)) return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
}

// Without a base, the proxy makes the desktop's style (or the one asked for) when first needed.
KitStyle::KitStyle() = default;

QIcon KitStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // The option and the widget may be gone by the first paint; the icon is asked for without them.
    (void)option;
    (void)widget;
    // An icon can outlive the style it came from; the guarded pointer then turns null and the icon
    // comes out empty.
    QPointer<KitStyle> self(const_cast<KitStyle*>(this));
    return QIcon(new DeferredIconEngine([self, icon] {
        // The qualified call skips this class's override, which would otherwise return yet another
        // deferred icon, without end.
        return self ? self->QProxyStyle::standardIcon(icon, nullptr, nullptr) : QIcon();
    }));
}

} // namespace kovra
