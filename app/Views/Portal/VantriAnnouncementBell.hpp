#pragma once
// The bell of the portal's top bar: a round button with the sum of unread announcements and
// support replies as a badge ("99+" from 100), shown while the wallet it is given holds a portal
// session. It owns the announcement feed, whose loop runs while the bell exists, shown or not, and
// presents the announcements panel as an in-window modal while the portal host's
// announcementsOpen is set; pressing it toggles that flag.
#include <memory>

#include <QAbstractButton>

#include "Views/Portal/AnnouncementFeed.hpp"

namespace kovra {

class AppSheet;

class VantriAnnouncementBell : public QAbstractButton {
    Q_OBJECT
public:
    VantriAnnouncementBell(PortalHost& host, const QString& walletAddress, AnnouncementFeed::Ports ports = {},
                           QWidget* parent = nullptr);
    ~VantriAnnouncementBell() override;

    AnnouncementFeed& feed() { return *feed_; }
    void setWalletAddress(const QString& address);
    // The badge's text: "" without unread items.
    QString badgeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();

    PortalHost& host_;
    AnnouncementFeed* feed_;
    AppSheet* sheet_;
};

} // namespace kovra
