/*
 * Draws the portal's top bar and page header and turns their clicks into route changes on the
 * host. Brand and tab clicks pass through go(), which drops them unless the wallet is unlocked;
 * the host's path and key signals lead back to render(), which recomputes the lit tab and the
 * address. The bar therefore keeps no selected tab of its own: the route decides. Two free
 * functions put these parts into pages, one swapping the bar in a column, the other setting up a
 * headed page.
 */
#include "Views/Portal/VantriTopNav.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/VantriLogo.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portal/VantriAnnouncementBell.hpp"
#include "Views/Portal/VantriWalletMenu.hpp"

namespace kovra {

namespace {

// The brand: the logo at 28 points and the brand text at 15 points bold.
class BrandButton : public QAbstractButton {
public:
    BrandButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("topNavBrand"));
    }
    // The width is the 28-point logo, the 8-point gap and the text, as paintEvent() lays them out;
    // the extra pixel leaves room for rounding.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(Theme::font(15, Theme::Weight::bold));
        return {Theme::ipx(28 + 8) + metrics.horizontalAdvance(text()) + 1, Theme::ipx(28)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) painter.setOpacity(0.8);
        const double side = Theme::px(28);
        VantriLogo::paint(painter, QRectF(0, (height() - side) / 2, side, side));
        painter.setFont(Theme::font(15, Theme::Weight::bold));
        painter.setPen(Theme::textPrimary());
        painter.drawText(QRectF(side + Theme::px(8), 0, width() - side - Theme::px(8), height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// The order matters: tabButtons_ is filled in it and looked up by the same index. Each id must
// equal a string activeTab() can return, or its tab is never lit. Explorer and Pools share a path
// and differ only in the hash.
const VantriTopNav::Tab VantriTopNav::tabs[3] = {
    {"portfolio", "Portfolio", "/vantri"},
    {"explorer", "Explorer", "/explorer#overview"},
    {"pools", "Pools", "/explorer#pools"},
};

// Paths match by prefix, so deeper pages count too, and the first match wins. The "#pools" test
// must precede the general explorer test, which would otherwise take it: "/explorer" with "#pools"
// gives "pools", with "#overview" it gives "explorer". "/vantri/agent" matches nothing and falls
// to "portfolio".
QString VantriTopNav::activeTab(const QString& basePath, const QString& hash)
{
    if (basePath.startsWith(QLatin1String("/explorer")) && hash == QLatin1String("#pools")) return QStringLiteral("pools");
    if (basePath.startsWith(QLatin1String("/explorer")) || basePath.startsWith(QLatin1String("/vantri/positions")))
        return QStringLiteral("explorer");
    if (basePath.startsWith(QLatin1String("/vantri/il-scan"))) return QStringLiteral("pools");
    return QStringLiteral("portfolio");
}

QString VantriTopNav::brandText(const QString& agentName)
{
    return agentName.isEmpty() ? QStringLiteral("Vantri") : QStringLiteral("@") + agentName;
}

// An address passed in wins, so a change of the active account shows only where none was given.
QString VantriTopNav::displayedAddress(const QString& walletAddress, const PortalHost& host)
{
    if (!walletAddress.isEmpty()) return walletAddress;
    return host.publicKey() ? QString::fromStdString(*host.publicKey()) : QString();
}

VantriTabButton::VantriTabButton(const QString& label, const QFont& font, double padX, double padY, QWidget* parent)
    : QAbstractButton(parent), padX_(padX), padY_(padY)
{
    setText(label);
    setFont(font);
    // Checkable so that render() can light it through setChecked(); nextCheckState() is overridden
    // to do nothing, so a click leaves the state alone.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Padding counts on both sides: with the top bar's 12 and 6 the button is 24 points wider and 12
// taller than its text.
QSize VantriTabButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + Theme::ipx(2 * padX_), metrics.height() + Theme::ipx(2 * padY_)};
}

void VantriTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) painter.fillPath(Paint::capsule(QRectF(rect())), Theme::white(0.08));
    painter.setFont(font());
    painter.setPen(isChecked() ? Theme::textPrimary() : Theme::textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// The first call, with no current bar, inserts at the top; later calls swap in the same place.
// `current` is a reference, so the caller's pointer moves to the new bar.
void placeTopNav(QVBoxLayout* column, VantriTopNav*& current, VantriTopNav* next)
{
    if (current) {
        // The layout hands back the old widget's item, which is ours to delete.
        delete column->replaceWidget(current, next);
        // Deferred to the event loop, so a swap started from one of the old bar's own signals does
        // not destroy it in mid-call.
        current->deleteLater();
    } else {
        column->insertWidget(0, next);
    }
    current = next;
}

VantriTopNav::VantriTopNav(PortalHost& host, const QString& agentName, const QString& walletAddress,
                           AnnouncementFeed::Ports ports, QWidget* parent)
    : QWidget(parent), host_(host), walletAddress_(walletAddress)
{
    setObjectName(QStringLiteral("vantriTopNav"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, Theme::ipx(44), 0, Theme::ipx(8));
    row->setSpacing(Theme::ipx(18));
    brand_ = new BrandButton(brandText(agentName), this);
    connect(brand_, &QAbstractButton::clicked, this, [this] { go(QStringLiteral("/vantri")); });
    row->addWidget(brand_);
    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(Theme::ipx(4));
    for (const Tab& tab : tabs) {
        auto* button = new VantriTabButton(QString::fromLatin1(tab.label), Theme::font(13, Theme::Weight::medium), 12, 6, this);
        button->setObjectName(QStringLiteral("topNavTab-") + QString::fromLatin1(tab.id));
        const QString route = QString::fromLatin1(tab.route);
        connect(button, &QAbstractButton::clicked, this, [this, route] {
            go(route);
            render(); // a refused click leaves the active tab as it was
        });
        tabRow->addWidget(button);
        tabButtons_.push_back(button);
    }
    row->addLayout(tabRow);
    row->addStretch(1);
    const QString address = displayedAddress(walletAddress_, host_);
    bell_ = new VantriAnnouncementBell(host_, address, std::move(ports), this);
    row->addWidget(bell_, 0, Qt::AlignVCenter);
    menu_ = new VantriWalletMenu(host_, address, TimerSource::main(), this);
    row->addWidget(menu_, 0, Qt::AlignVCenter);
    // The bell and the menu must exist before render() runs, since it hands both the address; the
    // connections and the first call therefore come last.
    connect(&host_, &PortalHost::pathChanged, this, &VantriTopNav::render);
    connect(&host_, &PortalHost::publicKeyChanged, this, &VantriTopNav::render);
    render();
}

QAbstractButton* VantriTopNav::tabButton(const QString& id) const
{
    for (std::size_t i = 0; i < std::size(tabs); ++i)
        if (id == QLatin1String(tabs[i].id)) return tabButtons_.value(static_cast<qsizetype>(i));
    return nullptr;
}

// activeTab() gives exactly one id, so comparing each tab with it checks one and unchecks the rest
// without a button group.
void VantriTopNav::render()
{
    const QString active = activeTab(host_.basePath(), host_.hash());
    for (std::size_t i = 0; i < std::size(tabs); ++i)
        tabButtons_[static_cast<qsizetype>(i)]->setChecked(active == QLatin1String(tabs[i].id));
    const QString address = displayedAddress(walletAddress_, host_);
    bell_->setWalletAddress(address);
    menu_->setWalletAddress(address);
}

void VantriTopNav::go(const QString& route)
{
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(route);
}

VantriPageHeader::VantriPageHeader(PortalHost& host, const std::optional<QString>& backTo, const QString& title,
                                   QWidget* parent)
    : QWidget(parent), host_(host), backTo_(backTo)
{
    setObjectName(QStringLiteral("vantriPageHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(12));
    back_ = new ArrowBackButton(this);
    back_->setObjectName(QStringLiteral("pageHeaderBack"));
    back_->setAccessibleName(QStringLiteral("Go back"));
    connect(back_, &QAbstractButton::clicked, this, &VantriPageHeader::goBack);
    row->addWidget(back_);
    row->addWidget(makeLabel(title, Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), this));
    row->addStretch(1);
}

// With a target but no unlocked wallet the click does nothing; it does not fall back to the
// history.
void VantriPageHeader::goBack()
{
    if (backTo_) {
        if (host_.state() == AuthSession::State::unlocked) host_.go(*backTo_);
        return;
    }
    host_.back();
}

HeadedPage headedPage(QWidget* view, PortalHost& host, const QString& title, int spacing, bool snapshot)
{
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new VantriPage(VantriPage::pageColumnWidth, false, snapshot, view);
    outer->addWidget(page);
    // With no spacing here, the body's own 36-point top margin sets the gap above the header.
    page->content()->setSpacing(0);

    auto* body = new QWidget(page->column());
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, Theme::ipx(36), 0, 0);
    stack->setSpacing(Theme::ipx(spacing));
    stack->addWidget(new VantriPageHeader(host, QStringLiteral("/vantri"), title, body));
    return {page, body, stack};
}

} // namespace kovra
