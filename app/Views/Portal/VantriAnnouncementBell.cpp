/*
 * Draws the announcement bell and ties three things together: the feed, the panel's sheet and the
 * host's open flag. A click changes just the flag; the flag's signal then presents or closes the
 * sheet, and a sheet closed by itself clears the flag again. Feed changes go to render(), which
 * sets tooltip and visibility and asks for a repaint, where the badge is read afresh from the
 * feed's total.
 */
#include "Views/Portal/VantriAnnouncementBell.hpp"

#include <QPainter>

#include "Views/Portal/PortalHost.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "Views/Portal/AnnouncementsPanel.hpp"

namespace kovra {

namespace {

constexpr double circle = 34;
constexpr double badgeOffset = 4;

QFont badgeFont()
{
    return Theme::font(9, Theme::Weight::bold);
}

} // namespace

VantriAnnouncementBell::VantriAnnouncementBell(PortalHost& host, const QString& walletAddress,
                                               AnnouncementFeed::Ports ports, QWidget* parent)
    : QAbstractButton(parent), host_(host), feed_(new AnnouncementFeed(host, std::move(ports), this))
{
    setObjectName(QStringLiteral("announcementBell"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Announcements"));
    sheet_ = new AppSheet(
        this, [this] { return new AnnouncementsPanel(*feed_, nullptr); }, QStringLiteral("announcements"));
    connect(this, &QAbstractButton::clicked, this, [this] { host_.setAnnouncementsOpen(!host_.announcementsOpen()); });
    connect(&host_, &PortalHost::announcementsOpenChanged, this,
            [this] { sheet_->setPresented(host_.announcementsOpen()); });
    connect(sheet_, &AppSheet::presentedChanged, this, [this](bool presented) {
        // Covers a sheet dismissed from within. When the flag itself closed the sheet it is
        // already false, and the test stops the round trip.
        if (!presented && host_.announcementsOpen()) host_.setAnnouncementsOpen(false);
    });
    connect(feed_, &AnnouncementFeed::changed, this, &VantriAnnouncementBell::render);
    feed_->start(walletAddress);
    // The flag may have been set before this bell existed, in which case no signal will come for
    // it.
    sheet_->setPresented(host_.announcementsOpen());
    render();
}

VantriAnnouncementBell::~VantriAnnouncementBell()
{
    feed_->stop();
}

void VantriAnnouncementBell::setWalletAddress(const QString& address)
{
    feed_->start(address);
}

QString VantriAnnouncementBell::badgeText() const
{
    return QString::fromStdString(VantriAnnouncements::badge(feed_->total()));
}

void VantriAnnouncementBell::render()
{
    setToolTip(QString::fromStdString(VantriAnnouncements::tooltip(feed_->total())));
    setVisible(feed_->shown());
    update();
}

QSize VantriAnnouncementBell::sizeHint() const
{
    // Room for the 34 circle plus 4 for the badge to reach past it, so the widget is 38 square at
    // scale 1.
    const int side = Theme::ipx(circle + badgeOffset);
    return {side, side};
}

void VantriAnnouncementBell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.8);
    // The half-pixel inset below keeps the one-pixel border sharp and inside the widget.
    const double side = Theme::px(circle);
    // The circle sits at the bottom left; the badge may reach over its top right.
    const QRectF disc(0.5, height() - side + 0.5, side - 1, side - 1);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::surface());
    painter.drawEllipse(disc);
    const double symbol = Theme::px(14);
    painter.drawPixmap(QPointF(disc.center().x() - symbol / 2, disc.center().y() - symbol / 2),
                       Symbols::pixmap(QStringLiteral("bell"), Theme::textPrimary(), symbol, false, devicePixelRatioF()));
    const QString badge = badgeText();
    if (badge.isEmpty()) return;
    const QFontMetricsF metrics(badgeFont());
    // Never narrower than the pill is high, so a single digit gets a round badge and longer text a
    // capsule.
    const double w = std::max(metrics.horizontalAdvance(badge) + Theme::px(8), metrics.height() + Theme::px(2));
    const double h = metrics.height() + Theme::px(2);
    // The pill ends 4 beyond the disc but never outside the widget. At scale 1 the disc ends at
    // 33.5 and the widget at 38, so a pill 20 wide starts at min(17.5, 18) = 17.5.
    const QRectF pill(std::min(disc.right() + Theme::px(badgeOffset) - w, width() - w), 0, w, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::orange());
    painter.drawPath(Paint::capsule(pill));
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, badge);
}

} // namespace kovra
