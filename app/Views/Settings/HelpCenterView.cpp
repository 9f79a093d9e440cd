/*
 * Lays out the help centre page: a title with a back button, then a panel with an icon, two lines
 * of text and a clickable row per link. The icon tile and the rows paint themselves. Presses go to
 * the model by the link's index, and the model decides whether the address may be opened.
 */
#include "Views/Settings/HelpCenterView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {
namespace {

// Takes the colour by value, so the theme's own colour is not changed.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// The orange question mark on a faint orange rounded square.
class IconTile : public QWidget {
public:
    IconTile() { setFixedSize(Theme::ipx(40), Theme::ipx(40)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::rounded(rect(), Theme::px(10)), withOpacity(Theme::orange(), 0.12));
        // The icon is half the tile's side and centred by halving what is left: before scaling,
        // (40 - 20) / 2 leaves 10 on each side.
        const double size = Theme::px(20);
        QPixmap pixmap = Symbols::pixmap(QStringLiteral("questionmark.circle"), Theme::orange(), size, false, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2), pixmap);
    }
};

// A link row, clickable over its whole rectangle: title, space, the outward arrow.
class LinkRow : public QAbstractButton {
public:
    explicit LinkRow(const QString& title)
    {
        // The title is kept as the button's own text, which both sizeHint() and paintEvent() read
        // back.
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(Theme::font(14));
    }
    QSize sizeHint() const override
    {
        // Three paddings: left of the title, between title and arrow, and right of the arrow.
        // Before scaling, a title 100 wide asks for 100 + 3 * 12 + 16 = 152. A change to the
        // arrow's size or the padding has to be made in paintEvent() too.
        const int p = Theme::ipx(12);
        return {fontMetrics().horizontalAdvance(text()) + 3 * p + Theme::ipx(16), fontMetrics().height() + 2 * p};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::rounded(rect(), Theme::px(10)), Theme::white(underMouse() ? 0.08 : 0.05));
        const int p = Theme::ipx(12);
        painter.setPen(Theme::textPrimary());
        painter.drawText(rect().adjusted(p, 0, -p, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        const double size = Theme::px(16);
        QPixmap arrow = Symbols::pixmap(QStringLiteral("arrow.up.right.square"), Theme::textSecondary(), size, false,
                                        devicePixelRatioF());
        // The arrow's right edge stops one padding short of the row's edge, matching the title's
        // inset on the left.
        painter.drawPixmap(QPointF(width() - p - size, (height() - size) / 2), arrow);
    }
};

} // namespace

// Takes ownership of the model by becoming its parent, so the model must be made with new and not
// be deleted by the caller as well.
HelpCenterView::HelpCenterView(HelpCenterModel* model, bool snapshot, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    auto* title = new SettingsTitle(QStringLiteral("Help Center"), std::nullopt, true);
    connect(title, &SettingsTitle::back, model_, &HelpCenterModel::back);
    page->content()->addWidget(title);
    auto* panel = new Panel(20, 14);
    QVBoxLayout* stack = panel->stack();
    stack->addWidget(new IconTile);
    stack->addWidget(makeLabel(QStringLiteral("Need immediate help?"), Theme::font(17, Theme::Weight::semibold), Theme::textPrimary()));
    stack->addWidget(makeLabel(QStringLiteral("Open our support pages in your default browser."), Theme::font(14),
                               Theme::textSecondary()));
    const auto& links = model_->links();
    // Each row captures its index, not the link. That holds because the model fills its links in
    // the constructor and does not change them later; rows_ keeps the same order.
    for (std::size_t i = 0; i < links.size(); ++i) {
        auto* row = new LinkRow(links[i].title);
        row->setObjectName(QStringLiteral("link"));
        connect(row, &QAbstractButton::clicked, model_, [this, i] { model_->open(i); });
        stack->addWidget(row);
        rows_.push_back(row);
    }
    page->content()->addWidget(panel);
}

} // namespace kovra
