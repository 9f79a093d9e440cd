/*
 * Keeps two choices, the tab and the view, and turns them into one visible widget out of three.
 * Clicks and the public setters store the choice and call render, the single place that sets
 * checked states and swaps the content. setData feeds the three content widgets whether they are
 * shown or not, so switching needs no new data. Only clicks on the view buttons call onView_;
 * setView does not, so the page can set the view without being called back.
 */
#include "Views/Portfolio/PortfolioTabs.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Paint.hpp"
#include "Kit/Portal/GlassPanel.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portfolio/ActiveStrategies.hpp"
#include "Views/Portfolio/BriselVaultSummary.hpp"
#include "Views/Portfolio/PoolsTable.hpp"
#include "Views/Portfolio/PortfolioTexts.hpp"

namespace kovra {

namespace P = VantriPortfolio;

namespace {

// "Positions" or "Strategies" with its count in a small capsule.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(13, Theme::Weight::medium));
    }
    // The badge grows with the digits of the count, so the layout has to measure the button again
    // as well as repaint it.
    void setCount(std::size_t count)
    {
        count_ = QString::number(count);
        setAccessibleName(text() + ' ' + count_);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // Padding 16, title, gap 8, badge, padding 16. With ipx(n) taken as n, a title 60 wide and
        // a badge of 18 give 118. paintEvent places its parts with the same numbers, so change
        // both together.
        const QFontMetrics metrics(font());
        return {Theme::ipx(16) * 2 + metrics.horizontalAdvance(text()) + Theme::ipx(8) + badgeWidth(),
                metrics.height() + Theme::ipx(8) * 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = isChecked();
        if (active) painter.fillPath(Paint::rounded(QRectF(rect()), Theme::px(7)), Theme::white(0.06));
        painter.setFont(font());
        painter.setPen(active ? Theme::Portal::text() : Theme::Portal::text3());
        const QFontMetrics metrics(font());
        const double x = Theme::px(16);
        painter.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        const QFont mono = Theme::Portal::mono(11);
        const QFontMetrics monoMetrics(mono);
        // Two pixels taller than the mono font and centred in the height: a button 32 high with a
        // font height of 13 has a badge of 15 starting at 8.5.
        const QRectF badge(x + metrics.horizontalAdvance(text()) + Theme::px(8), (height() - monoMetrics.height() - 2) / 2.0,
                           badgeWidth(), monoMetrics.height() + 2);
        const QPainterPath capsule = Paint::capsule(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        if (active) painter.fillPath(capsule, Theme::white(0.06));
        painter.setPen(QPen(active ? Theme::Portal::line2() : Theme::Portal::line(), 1));
        // No brush is set, so this draws the outline only and leaves the active fill beneath it
        // visible.
        painter.drawPath(capsule);
        painter.setFont(mono);
        painter.setPen(active ? Theme::Portal::text2() : Theme::Portal::text3());
        painter.drawText(badge, Qt::AlignCenter, count_);
    }

private:
    int badgeWidth() const
    {
        // At least 18 wide so that short counts keep a full capsule. A digit 5 wide needs 5 + 12 =
        // 17 and gets 18; three such digits need 15 + 12 = 27 and get 27.
        return std::max(Theme::ipx(18), QFontMetrics(Theme::Portal::mono(11)).horizontalAdvance(count_) + 2 * Theme::ipx(6));
    }
    // Lets the badge be measured and painted before the first setCount.
    QString count_ = QStringLiteral("0");
};

// "Ultra-Safe" or "Brisel" (with a dot).
class ViewButton : public QAbstractButton {
public:
    // The two flags are independent: dot adds the circle and the room for it, while brisel picks
    // the orange colours of the active state.
    ViewButton(const QString& title, bool dot, bool brisel, QWidget* parent)
        : QAbstractButton(parent), dot_(dot), brisel_(brisel)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(12.5, Theme::Weight::medium));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {Theme::ipx(15) * 2 + metrics.horizontalAdvance(text()) + (dot_ ? Theme::ipx(6) + Theme::ipx(7) : 0),
                metrics.height() + Theme::ipx(8) * 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = isChecked();
        // The inactive look. A transparent fill is skipped below, so only the text, and the dot if
        // there is one, is drawn.
        QColor fill = Qt::transparent, colour = Theme::Portal::text3();
        if (active && brisel_) {
            fill = Theme::Portal::orange();
            fill.setAlphaF(0.1);
            colour = Theme::Portal::orange2();
        } else if (active) {
            fill = Theme::white(0.06);
            colour = Theme::Portal::text();
        }
        if (fill.alpha() > 0) painter.fillPath(Paint::rounded(QRectF(rect()), Theme::px(7)), fill);
        double x = Theme::px(15);
        if (dot_) {
            const double size = Theme::px(6);
            painter.setPen(Qt::NoPen);
            // The dot takes the text's colour, so it turns orange together with the title.
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(x, (height() - size) / 2, size, size));
            // Moves the title past the dot and its gap, from 15 to 15 + 6 + 7 = 28 when unscaled;
            // sizeHint adds the same 13.
            x += size + Theme::px(7);
        }
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool dot_;
    bool brisel_;
};

GlassPanel* group(QAbstractButton* first, QAbstractButton* second, QWidget* parent)
{
    auto* panel = new GlassPanel(10, 4, 0, parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(4));
    // The buttons were created as children of the tabs widget; the panel takes them over, so
    // hiding the panel hides both.
    first->setParent(panel);
    second->setParent(panel);
    row->addWidget(first);
    row->addWidget(second);
    panel->stack()->addLayout(row);
    // Keeps the panel at its natural size, so the stretch between the two groups takes the spare
    // width.
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return panel;
}

} // namespace

PortfolioTabs::PortfolioTabs(PortalHost& model, std::function<void(P::View)> onView, QWidget* parent)
    : QWidget(parent), onView_(std::move(onView))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(16));

    auto* bar = new QHBoxLayout;
    tabButtons_[0] = new TabButton(QStringLiteral("Positions"), this);
    tabButtons_[1] = new TabButton(QStringLiteral("Strategies"), this);
    // Stored because render hides it in the Brisel view. The view group stays visible as the way
    // back, so it needs no member.
    tabGroup_ = group(tabButtons_[0], tabButtons_[1], this);
    viewButtons_[0] = new ViewButton(QStringLiteral("Ultra-Safe"), false, false, this);
    viewButtons_[1] = new ViewButton(QStringLiteral("Brisel"), true, true, this);
    QWidget* viewGroup = group(viewButtons_[0], viewButtons_[1], this);
    viewGroup->setAccessibleName(QStringLiteral("Portfolio strategy view"));
    bar->addWidget(tabGroup_);
    bar->addStretch(1);
    bar->addWidget(viewGroup);
    column->addLayout(bar);

    // Only the shown view takes space.
    pools_ = new PoolsTable(model, this);
    strategies_ = new ActiveStrategies(model, this);
    brisel_ = new BriselVaultSummary(P::BriselSummary::empty, false, this);
    // Hidden first, so the render call at the end has just one widget to show.
    for (QWidget* view : {static_cast<QWidget*>(pools_), static_cast<QWidget*>(strategies_), static_cast<QWidget*>(brisel_)}) {
        view->setVisible(false);
        column->addWidget(view);
    }

    connect(tabButtons_[0], &QAbstractButton::clicked, this, [this] { setTab(Tab::positions); });
    connect(tabButtons_[1], &QAbstractButton::clicked, this, [this] { setTab(Tab::strategies); });
    connect(viewButtons_[0], &QAbstractButton::clicked, this, [this] {
        setView(P::View::ultraSafe);
        // Runs after setView, so the callback already finds the new view in place. It also runs
        // when the clicked view was the current one.
        if (onView_) onView_(view_);
    });
    connect(viewButtons_[1], &QAbstractButton::clicked, this, [this] {
        setView(P::View::brisel);
        if (onView_) onView_(view_);
    });
    // Must follow the creation of the buttons and the content widgets, since it uses them. It does
    // not call onView_.
    render();
}

void PortfolioTabs::setData(const std::vector<P::Position>& ultraPositions, const PortfolioTexts::TabCounts& counts,
                            const P::BriselSummary& brisel, bool briselPreview, const std::optional<QString>& briselError)
{
    // The cast holds because the constructor puts nothing but TabButton objects in tabButtons_;
    // the header cannot name that type. The counts come from the caller and are not checked
    // against the number of positions.
    static_cast<TabButton*>(tabButtons_[0])->setCount(counts.positions);
    static_cast<TabButton*>(tabButtons_[1])->setCount(counts.strategies);
    pools_->setPositions(ultraPositions);
    strategies_->setPositions(ultraPositions);
    brisel_->setSummary(brisel, briselPreview, briselError);
}

void PortfolioTabs::setView(P::View view)
{
    // Leaves tab_ alone, so returning from Brisel brings back the tab that was open before.
    view_ = view;
    render();
}

void PortfolioTabs::setTab(Tab tab)
{
    // In the Brisel view this only records the tab; it appears once the view returns to
    // Ultra-Safe.
    tab_ = tab;
    render();
}

QAbstractButton* PortfolioTabs::tabButton(Tab tab) const
{
    return tabButtons_[tab == Tab::positions ? 0 : 1];
}

QAbstractButton* PortfolioTabs::viewButton(P::View view) const
{
    return viewButtons_[view == P::View::ultraSafe ? 0 : 1];
}

QWidget* PortfolioTabs::shown() const
{
    // Not null once the constructor has finished, because its render call sets it.
    return shown_;
}

void PortfolioTabs::render()
{
    const bool brisel = view_ == P::View::brisel;
    tabGroup_->setVisible(!brisel);
    // A checkable button toggles itself on a click, so clicking the active tab would uncheck it.
    // Setting both buttons from the stored state puts that right; the view buttons need the same.
    tabButtons_[0]->setChecked(tab_ == Tab::positions);
    tabButtons_[1]->setChecked(tab_ == Tab::strategies);
    viewButtons_[0]->setChecked(!brisel);
    viewButtons_[1]->setChecked(brisel);
    // Brisel wins over the tab. Calling render again while the pools table is shown gives the same
    // widget, so its open groups are left as they are.
    QWidget* next = brisel ? static_cast<QWidget*>(brisel_)
                           : tab_ == Tab::positions ? static_cast<QWidget*>(pools_) : static_cast<QWidget*>(strategies_);
    // The pools table comes back with every group folded, as a new table would.
    if (next == pools_ && shown_ != pools_) pools_->resetExpanded();
    // The old widget is hidden before the new one is shown, so the two never share the column. On
    // the first call shown_ is null and there is nothing to hide.
    if (shown_ && shown_ != next) shown_->setVisible(false);
    next->setVisible(true);
    shown_ = next;
}

} // namespace kovra
