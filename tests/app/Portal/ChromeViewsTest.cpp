// The portal chrome's real widgets offscreen over the stand-in's portal: the bell and its panel
// ("Mark as read", the support shortcut, close), the wallet menu (copy, "Copied!", Settings and
// Change Wallet only while unlocked), the top bar's tabs and the page header.
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "App/AppModel.hpp"
#include "Kit/Badge.hpp"
#include "Kit/ModalHost.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
#include "Settings/BundleSettings.hpp"
#include "Signing/Ethereum.hpp"
#include "StandinCalls.hpp"
#include "PortalStandin.hpp"
#include "StandinServer.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/UserDefaults.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriClient.hpp"
#include "Views/Portal/AnnouncementsPanel.hpp"
#include "Views/Portal/VantriAnnouncementBell.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Portal/VantriWalletMenu.hpp"

using namespace kovra;

namespace {

test::PortalStandin& portal()
{
    return test::portalStandin();
}


class ChromeViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        ModalHost::setAnimated(false);
        portal().reset();
        stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
        model = std::make_unique<AppModel>(stack.storage);
        model->setState(AuthSession::State::unlocked);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        row = new QHBoxLayout(window.get());
        new ModalHost(window.get());
    }
    QString signIn(int index) { return test::signIn(*model, index); }
    AnnouncementFeed::Ports ports()
    {
        AnnouncementFeed::Ports out;
        out.defaults = &defaults;
        out.timers = &timers;
        out.clock = &clock;
        out.notify = [](const QString&, const QString&) {};
        return out;
    }
    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30'000));
    }
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(test::until([&] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // The panel the window's modal host shows now, or nullptr.
    AnnouncementsPanel* panel() const
    {
        auto* host = window->findChild<ModalHost*>();
        return host && host->isShowingModal() ? qobject_cast<AnnouncementsPanel*>(host->topContent()) : nullptr;
    }

    test::TempDir dir;
    test::Stack stack;
    std::unique_ptr<AppModel> model;
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'100))};
    test::ManualTimers timers{clock};
    UserDefaults defaults{dir.path() / "defaults.json"};
    std::unique_ptr<QWidget> window;
    QHBoxLayout* row = nullptr;
};

} // namespace

TEST_F(ChromeViews, TheBellTogglesThePanelAndMarksRead)
{
    auto* bell = new VantriAnnouncementBell(*model, signIn(0), ports(), window.get());
    row->addWidget(bell, 0, Qt::AlignTop);
    show();
    ASSERT_TRUE(test::until([&] { return bell->feed().seeded(); }));
    EXPECT_TRUE(bell->isVisible());
    EXPECT_EQ(bell->badgeText(), "4");
    EXPECT_EQ(bell->toolTip(), "4 unread updates");

    click(bell);
    EXPECT_TRUE(model->announcementsOpen());
    ASSERT_TRUE(test::until([&] { return panel() && panel()->isVisible(); }));
    EXPECT_EQ(panel()->findChild<Badge*>("announcementsTotal")->text(), "4 new");
    EXPECT_EQ(panel()->findChildren<QWidget*>("announcementCard").size(), 5);
    EXPECT_EQ(panel()->findChild<QWidget*>("announcementsSupport"), nullptr);
    // Links in the text are escaped text around one orange link.
    auto* body = panel()->findChildren<QLabel*>("announcementBody").first();
    EXPECT_TRUE(body->text().contains("<a href=\"https://localhost/vantri/fees\""));
    EXPECT_TRUE(body->text().endsWith("</a> (see the table)."));

    // "Mark as read" on the first card, against the stand-in.
    QWidget* mark = panel()->findChildren<QWidget*>("announcementMarkRead").first();
    click(mark);
    ASSERT_TRUE(test::until([&] { return bell->feed().announcementUnread() == 3 && !bell->feed().isMarking("fees-2026-12"); }));
    ASSERT_TRUE(test::until([&] { return panel()->findChildren<QWidget*>("announcementMarkRead").size() == 3; }));
    EXPECT_EQ(bell->badgeText(), "3");

    // The close button, then the bell again, then the bell closes it.
    click(panel()->findChild<QWidget*>("announcementsClose"));
    EXPECT_FALSE(model->announcementsOpen());
    ASSERT_TRUE(test::until([&] { return !panel(); }));
    click(bell);
    ASSERT_TRUE(test::until([&] { return panel() != nullptr; }));
    model->setAnnouncementsOpen(false);
    ASSERT_TRUE(test::until([&] { return !panel(); }));
    // A notification click sets the flag: the panel opens.
    model->setAnnouncementsOpen(true);
    ASSERT_TRUE(test::until([&] { return panel() != nullptr; }));
}

TEST_F(ChromeViews, TheSupportShortcutAndTheEmptyList)
{
    portal().server.reply("GET", "/api/v2/portal/announcements", 200,
                          R"({"ok":true,"data":{"announcements":[],"unread_count":0}})");
    portal().server.reply("GET", "/api/v2/portal/support/unread-count", 200, R"({"ok":true,"data":2})");
    auto* bell = new VantriAnnouncementBell(*model, signIn(0), ports(), window.get());
    row->addWidget(bell, 0, Qt::AlignTop);
    show();
    ASSERT_TRUE(test::until([&] { return bell->feed().seeded() && bell->feed().supportUnread() == 2; }));
    model->setAnnouncementsOpen(true);
    ASSERT_TRUE(test::until([&] { return panel() && panel()->isVisible(); }));
    EXPECT_TRUE(panel()->findChild<QWidget*>("announcementsEmpty"));
    QWidget* support = panel()->findChild<QWidget*>("announcementsSupport");
    ASSERT_TRUE(support);
    bool found = false;
    for (auto* label : support->findChildren<QLabel*>()) found |= label->text() == "2 new replies waiting in Support";
    EXPECT_TRUE(found);
    model->go("/vantri");
    click(support);
    EXPECT_FALSE(model->announcementsOpen());
    EXPECT_EQ(model->path(), "/vantri-support/support");
}

TEST_F(ChromeViews, TheWalletMenuCopiesAndNavigatesOnlyWhileUnlocked)
{
    const QString address = QStringLiteral("0x1234567890abcdef1234567890abcdef12345678");
    auto* menu = new VantriWalletMenu(*model, address, timers, window.get());
    row->addWidget(menu, 0, Qt::AlignTop);
    show();
    EXPECT_EQ(menu->text(), QStringLiteral("0x1234\u20265678"));
    click(menu);
    ASSERT_TRUE(menu->isOpen());
    ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
    auto* copy = menu->popup()->findChild<QAbstractButton*>("walletMenuCopy");
    click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(copy->text(), "Copied!");
    EXPECT_TRUE(menu->isOpen());
    timers.advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(copy->text(), "Copied!");
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(copy->text(), "Copy address");

    // Locked: the entries close the popup and navigate nowhere.
    model->go("/vantri");
    for (const char* entry : {"walletMenuSettings", "walletMenuChange"}) {
        model->setState(AuthSession::State::locked);
        if (!menu->isOpen()) click(menu);
        ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
        click(menu->popup()->findChild<QAbstractButton*>(entry));
        EXPECT_FALSE(menu->isOpen()) << entry;
        EXPECT_EQ(model->path(), "/vantri") << entry;
    }
    // Unlocked: they navigate.
    model->setState(AuthSession::State::unlocked);
    click(menu);
    ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
    click(menu->popup()->findChild<QAbstractButton*>("walletMenuSettings"));
    EXPECT_EQ(model->path(), AppModel::resolve("/settings"));
    click(menu);
    ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
    click(menu->popup()->findChild<QAbstractButton*>("walletMenuChange"));
    EXPECT_EQ(model->path(), "/wallet/accounts");
    EXPECT_EQ(model->routeState().value("returnTo").toString(), "/vantri");
    EXPECT_FALSE(menu->isOpen());

    // No address: "—" and copying does nothing.
    menu->setWalletAddress({});
    EXPECT_EQ(menu->text(), QStringLiteral("\u2014"));
    QGuiApplication::clipboard()->setText("before");
    menu->copyAddress();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_FALSE(menu->isCopied());
}

TEST(PortalChrome, ActiveTabBrandAndAddress)
{
    const struct {
        const char* base;
        const char* hash;
        const char* tab;
    } cases[] = {
        {"/explorer", "#pools", "pools"},           {"/explorer", "#overview", "explorer"},
        {"/explorer", "", "explorer"},              {"/vantri/positions", "", "explorer"},
        {"/vantri/il-scan", "", "pools"},           {"/vantri", "", "portfolio"},
        {"/vantri/position/7", "", "portfolio"},    {"/vantri/strategy/x", "", "portfolio"},
        {"/settings/address-book", "", "portfolio"}, {"/swap", "", "portfolio"},
        {"/vantri/positions", "#pools", "explorer"},
    };
    for (const auto& c : cases) EXPECT_EQ(VantriTopNav::activeTab(c.base, c.hash).toStdString(), c.tab) << c.base << c.hash;
    EXPECT_EQ(VantriTopNav::brandText(""), "Vantri");
    EXPECT_EQ(VantriTopNav::brandText("nova"), "@nova");
}

TEST_F(ChromeViews, TheTopBarFollowsTheRouteAndNavigatesOnlyWhileUnlocked)
{
    auto* nav = new VantriTopNav(*model, "nova", signIn(0), ports(), window.get());
    row->addWidget(nav);
    auto* header = new VantriPageHeader(*model, std::nullopt, "Details", window.get());
    row->addWidget(header);
    show();
    model->go("/vantri");
    EXPECT_TRUE(nav->tabButton("portfolio")->isChecked());
    click(nav->tabButton("pools"));
    EXPECT_EQ(model->path(), "/explorer#pools");
    EXPECT_TRUE(nav->tabButton("pools")->isChecked());
    EXPECT_FALSE(nav->tabButton("portfolio")->isChecked());

    model->setState(AuthSession::State::locked);
    click(nav->tabButton("explorer"));
    click(nav->brandButton());
    EXPECT_EQ(model->path(), "/explorer#pools");
    EXPECT_TRUE(nav->tabButton("pools")->isChecked());
    EXPECT_FALSE(nav->tabButton("explorer")->isChecked());
    // The header's history step works while locked too.
    click(header->backButton());
    EXPECT_EQ(model->path(), "/vantri");
    model->setState(AuthSession::State::unlocked);

    auto* to = new VantriPageHeader(*model, QStringLiteral("/explorer#overview"), "Pool", window.get());
    row->addWidget(to);
    click(to->backButton());
    EXPECT_EQ(model->path(), "/explorer#overview");
    EXPECT_TRUE(nav->tabButton("explorer")->isChecked());
}
