#pragma once
// The portal's top bar: the brand (logo and "@agent" or "Vantri") leading to the portfolio, the
// Portfolio / Explorer / Pools tabs with the route's tab drawn active, the announcement bell and
// the wallet menu. Navigation happens only while the wallet is unlocked. The address shown (and
// given to the bell and the menu) is the one passed in, else the active account's.
#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "Views/Portal/AnnouncementFeed.hpp"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace kovra {

class VantriAnnouncementBell;
class VantriPage;
class VantriWalletMenu;

// A tab of the portal's tab rows: its label in the given font on a capsule, lit while checked; a
// click checks nothing by itself (the route says which tab is active).
class VantriTabButton : public QAbstractButton {
    Q_OBJECT
public:
    VantriTabButton(const QString& label, const QFont& font, double padX, double padY, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override;

private:
    double padX_;
    double padY_;
};

class VantriTopNav : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        const char* id;
        const char* label;
        const char* route;
    };
    static const Tab tabs[3];

    VantriTopNav(PortalHost& host, const QString& agentName, const QString& walletAddress,
                 AnnouncementFeed::Ports ports = {}, QWidget* parent = nullptr);

    // "pools" for the explorer's pools and the impermanent-loss scan, "explorer" for the explorer
    // and positions, else "portfolio".
    static QString activeTab(const QString& basePath, const QString& hash);
    // "@" and the agent's name, or "Vantri".
    static QString brandText(const QString& agentName);
    // The given address, else the active account's public key, else "".
    static QString displayedAddress(const QString& walletAddress, const PortalHost& host);

    QAbstractButton* tabButton(const QString& id) const;
    QAbstractButton* brandButton() const { return brand_; }
    VantriAnnouncementBell* bell() const { return bell_; }
    VantriWalletMenu* walletMenu() const { return menu_; }

private:
    void render();
    void go(const QString& route);

    PortalHost& host_;
    QString walletAddress_;
    QAbstractButton* brand_;
    QList<QAbstractButton*> tabButtons_;
    VantriAnnouncementBell* bell_;
    VantriWalletMenu* menu_;
};

// The portal pages' header: a back arrow and the title at 24 points bold. The arrow goes to
// `backTo` while unlocked, or, without one, one step back through the history.
class VantriPageHeader : public QWidget {
    Q_OBJECT
public:
    VantriPageHeader(PortalHost& host, const std::optional<QString>& backTo, const QString& title, QWidget* parent = nullptr);

    QAbstractButton* backButton() const { return back_; }
    void goBack();

private:
    PortalHost& host_;
    std::optional<QString> backTo_;
    QAbstractButton* back_;
};

// Puts a new top bar at the head of a page's column, in place of the current one.
void placeTopNav(QVBoxLayout* column, VantriTopNav*& current, VantriTopNav* next);

// A portal task page filling `view`: the Vantri page and, in its column, a body 36 points down whose
// parts stand `spacing` apart, led by the header (back to the Vantri home, `title`). The caller adds
// the body to the page's content once it holds the rest.
struct HeadedPage {
    VantriPage* page;
    QWidget* body;
    QVBoxLayout* stack;
};
HeadedPage headedPage(QWidget* view, PortalHost& host, const QString& title, int spacing, bool snapshot);

} // namespace kovra
