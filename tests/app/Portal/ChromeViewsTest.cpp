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
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "App/AppModel.hpp"
#include "Settings/BundleSettings.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Kit/Badge.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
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


// Fixture for the tests that need real widgets: a signed-in app model and portal host behind an
// 1200 by 800 window. SetUp builds it in dependency order (storage, model, host, window), and each
// test then adds the widget under test to row and calls show() before clicking. Network answers
// arrive through the event loop, so tests wait with test::until, while polling and timeouts move
// only when a test advances timers.
class ChromeViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first QWidget is constructed.
        test::qtApp();
        Motion::setAnimated(false);
        // Tests mark announcements as read, publish new ones and install canned replies, so the
        // portal is put back before each test.
        portal().reset();
        stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
        model = std::make_unique<AppModel>(stack.storage);
        host = std::make_unique<AppPortalHost>(model->parts());
        // Set directly, because the menu entries and tabs navigate only in this state. Tests that
        // need the locked behaviour switch it themselves.
        model->shell().setState(AuthSession::State::unlocked);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        row = new QHBoxLayout(window.get());
        // Owned by the window as its child. panel() finds it again with findChild, so no pointer
        // is kept.
        new ModalHost(window.get());
    }
    QString signIn(int index) { return test::signIn(*model, index); }
    // Hands the feed pointers to fixture members, so these must outlive the widget that receives
    // them. The notify callback does nothing, which keeps a poll that finds news from raising a
    // notification during a test.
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
        // Mouse clicks and visibility checks depend on the window really being on screen. A test
        // must have added its first widgets to row by then.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30'000));
    }
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        // Popups and panels may appear only on a later turn of the event loop, so the click waits
        // for visibility instead of failing at once.
        ASSERT_TRUE(test::until([&] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // The panel the window's modal host shows now, or nullptr.
    AnnouncementsPanel* panel() const
    {
        // Looked up afresh on each call, so tests can use the result both to wait for the panel to
        // appear and to wait for it to go. Other modal content also gives nullptr, through the
        // qobject_cast.
        auto* modals = window->findChild<ModalHost*>();
        return modals && modals->isShowingModal() ? qobject_cast<AnnouncementsPanel*>(modals->topContent()) : nullptr;
    }

    // Declaration order matters. Members are destroyed in reverse, so window goes first and takes
    // its child widgets with it while the timers, clock, defaults, host and model they were given
    // still exist. In the same way timers needs clock, and defaults needs dir, to be constructed
    // earlier.
    test::TempDir dir;
    test::Stack stack;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppPortalHost> host;
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'100))};
    test::ManualTimers timers{clock};
    UserDefaults defaults{dir.path() / "defaults.json"};
    std::unique_ptr<QWidget> window;
    QHBoxLayout* row = nullptr;
};

} // namespace

TEST_F(ChromeViews, TheBellTogglesThePanelAndMarksRead)
{
    auto* bell = new VantriAnnouncementBell(*host, signIn(0), ports(), window.get());
    row->addWidget(bell, 0, Qt::AlignTop);
    show();
    // The badge and tooltip have their numbers only once the first answer has been taken in.
    ASSERT_TRUE(test::until([&] { return bell->feed().seeded(); }));
    EXPECT_TRUE(bell->isVisible());
    EXPECT_EQ(bell->badgeText(), "4");
    EXPECT_EQ(bell->toolTip(), "4 unread updates");

    click(bell);
    EXPECT_TRUE(model->shell().announcementsOpen());
    ASSERT_TRUE(test::until([&] { return panel() && panel()->isVisible(); }));
    EXPECT_EQ(panel()->findChild<Badge*>("announcementsTotal")->text(), "4 new");
    // Five cards against four new ones: one announcement is already read but still listed. With no
    // support replies waiting, the shortcut is left out altogether.
    EXPECT_EQ(panel()->findChildren<QWidget*>("announcementCard").size(), 5);
    EXPECT_EQ(panel()->findChild<QWidget*>("announcementsSupport"), nullptr);
    // Links in the text are escaped text around one orange link.
    auto* body = panel()->findChildren<QLabel*>("announcementBody").first();
    EXPECT_TRUE(body->text().contains("<a href=\"https://localhost/vantri/fees\""));
    EXPECT_TRUE(body->text().endsWith("</a> (see the table)."));

    // "Mark as read" on the first card, against the stand-in.
    QWidget* mark = panel()->findChildren<QWidget*>("announcementMarkRead").first();
    click(mark);
    // Waits for both the lower count and the end of the request for this card, so the checks below
    // don't run halfway through the marking.
    ASSERT_TRUE(test::until([&] { return bell->feed().announcementUnread() == 3 && !bell->feed().isMarking("fees-2026-12"); }));
    // Unread cards alone carry the button, so four buttons become three while the card itself may
    // stay.
    ASSERT_TRUE(test::until([&] { return panel()->findChildren<QWidget*>("announcementMarkRead").size() == 3; }));
    EXPECT_EQ(bell->badgeText(), "3");

    // The close button, then the bell again, then the bell closes it.
    click(panel()->findChild<QWidget*>("announcementsClose"));
    EXPECT_FALSE(model->shell().announcementsOpen());
    // The shell's flag drops with the click, but the modal host may let go of the panel later,
    // hence a wait here and a plain check above.
    ASSERT_TRUE(test::until([&] { return !panel(); }));
    click(bell);
    ASSERT_TRUE(test::until([&] { return panel() != nullptr; }));
    // Closing goes through the shell's flag here, with no click on the bell, which shows that the
    // panel follows the flag in both directions.
    model->shell().setAnnouncementsOpen(false);
    ASSERT_TRUE(test::until([&] { return !panel(); }));
    // A notification click sets the flag: the panel opens.
    model->shell().setAnnouncementsOpen(true);
    ASSERT_TRUE(test::until([&] { return panel() != nullptr; }));
}

// A poll that brings a new announcement while the panel is open and scrolled down leaves the card
// being read where it was; at the top the new one shows.
TEST_F(ChromeViews, ANewAnnouncementDoesNotMoveWhatIsBeingRead)
{
    auto* bell = new VantriAnnouncementBell(*host, signIn(0), ports(), window.get());
    row->addWidget(bell, 0, Qt::AlignTop);
    show();
    ASSERT_TRUE(test::until([&] { return bell->feed().seeded(); }));
    click(bell);
    ASSERT_TRUE(test::until([&] { return panel() && panel()->isVisible(); }));
    auto* scroll = panel()->findChild<QScrollArea*>("announcementsScroll");
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // There must be enough overflow to scroll, otherwise the middle position would be the same as
    // the top and the test would prove nothing.
    ASSERT_TRUE(test::until([&] { return bar->maximum() > 100; }));
    // Gives the top edge of the card holding a label with exactly this text, measured from the top
    // of the visible area. It is negative for a card that starts above the view, and nullopt if no
    // card matches.
    auto cardTop = [&](const QString& title) -> std::optional<int> {
        for (QWidget* card : panel()->findChildren<QWidget*>("announcementCard"))
            for (QLabel* label : card->findChildren<QLabel*>())
                if (label->text() == title) return card->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        return std::nullopt;
    };
    auto publish = [&](const std::string& id, const std::string& title) {
        const int cards = panel()->findChildren<QWidget*>("announcementCard").size();
        auto answer = test::call(portal().control.url(), "POST", "/_standin/announcements",
                                 Json::objectOf({{"id", id}, {"title", title}, {"body", "Body of " + title}}));
        ASSERT_EQ(answer.status, 200);
        timers.advance(AnnouncementFeed::pollInterval);
        ASSERT_TRUE(test::until([&] { return panel()->findChildren<QWidget*>("announcementCard").size() == cards + 1; }));
        test::layoutsSettled();
    };

    // Scrolled to the middle: the card there stays in its place.
    bar->setValue(bar->maximum() / 2);
    test::layoutsSettled();
    QString reading;
    for (QWidget* card : panel()->findChildren<QWidget*>("announcementCard")) {
        const int top = card->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        // Picks the first card that is at least partly in view. In a 400 pixel view, a card at
        // -150 with height 120 ends at -30 and is skipped, while one at -50 ends at 70 and is
        // taken.
        if (top + card->height() > 0 && top < scroll->viewport()->height()) {
            for (QLabel* label : card->findChildren<QLabel*>()) {
                // The text serves as the key for cardTop later, so empty labels and those with
                // markup are passed over.
                if (!label->text().isEmpty() && !label->text().contains('<')) {
                    reading = label->text();
                    break;
                }
            }
            break;
        }
    }
    ASSERT_FALSE(reading.isEmpty());
    const std::optional<int> before = cardTop(reading);
    ASSERT_TRUE(before);
    publish("late-news-1", "Late news one");
    // The new card changes the content height, so an equal position means the scroll value was
    // adjusted to match. A vanished card would give nullopt and fail too.
    EXPECT_EQ(cardTop(reading), before) << reading.toStdString() << " moved";
    EXPECT_GT(bar->value(), 0);

    // At the top: the new one is in view, first.
    bar->setValue(0);
    test::layoutsSettled();
    publish("late-news-2", "Late news two");
    // At the top no such adjustment may happen, or the new card would be pushed out of view.
    EXPECT_EQ(bar->value(), 0);
    const std::optional<int> fresh = cardTop("Late news two");
    ASSERT_TRUE(fresh);
    EXPECT_LT(*fresh, scroll->viewport()->height());
}

TEST_F(ChromeViews, TheSupportShortcutAndTheEmptyList)
{
    // Both replies must be in place before the bell is built, because its feed starts from the
    // first answers it gets.
    portal().server.reply("GET", "/api/v2/portal/announcements", 200,
                          R"({"ok":true,"data":{"announcements":[],"unread_count":0}})");
    portal().server.reply("GET", "/api/v2/portal/support/unread-count", 200, R"({"ok":true,"data":2})");
    auto* bell = new VantriAnnouncementBell(*host, signIn(0), ports(), window.get());
    row->addWidget(bell, 0, Qt::AlignTop);
    show();
    // The announcements and the support count come from separate requests, so the test waits for
    // both in whichever order they arrive.
    ASSERT_TRUE(test::until([&] { return bell->feed().seeded() && bell->feed().supportUnread() == 2; }));
    model->shell().setAnnouncementsOpen(true);
    ASSERT_TRUE(test::until([&] { return panel() && panel()->isVisible(); }));
    EXPECT_TRUE(panel()->findChild<QWidget*>("announcementsEmpty"));
    QWidget* support = panel()->findChild<QWidget*>("announcementsSupport");
    ASSERT_TRUE(support);
    bool found = false;
    for (auto* label : support->findChildren<QLabel*>()) found |= label->text() == "2 new replies waiting in Support";
    EXPECT_TRUE(found);
    // Starts from a known route, so the path checked at the end can only come from the click.
    model->shell().go("/vantri");
    click(support);
    EXPECT_FALSE(model->shell().announcementsOpen());
    EXPECT_EQ(model->shell().path(), "/vantri-support/support");
}

TEST_F(ChromeViews, TheWalletMenuCopiesAndNavigatesOnlyWhileUnlocked)
{
    const QString address = QStringLiteral("0x1234567890abcdef1234567890abcdef12345678");
    auto* menu = new VantriWalletMenu(*host, address, timers, window.get());
    row->addWidget(menu, 0, Qt::AlignTop);
    show();
    // The short form keeps the first six characters, including 0x, and the last four.
    EXPECT_EQ(menu->text(), QStringLiteral("0x1234...5678"));
    click(menu);
    ASSERT_TRUE(menu->isOpen());
    ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
    auto* copy = menu->popup()->findChild<QAbstractButton*>("walletMenuCopy");
    click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(copy->text(), "Copied!");
    EXPECT_TRUE(menu->isOpen());
    // The "Copied!" label lasts 1200 ms: it is still there after 1199 and gone one millisecond
    // later.
    timers.advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(copy->text(), "Copied!");
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(copy->text(), "Copy address");

    // Locked: the entries close the popup and navigate nowhere.
    model->shell().go("/vantri");
    for (const char* entry : {"walletMenuSettings", "walletMenuChange"}) {
        model->shell().setState(AuthSession::State::locked);
        // On the first pass the popup is still open from the copying above, and another click on
        // the menu would not open it. On the second pass the previous entry has closed it.
        if (!menu->isOpen()) click(menu);
        ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
        click(menu->popup()->findChild<QAbstractButton*>(entry));
        EXPECT_FALSE(menu->isOpen()) << entry;
        EXPECT_EQ(model->shell().path(), "/vantri") << entry;
    }
    // Unlocked: they navigate.
    model->shell().setState(AuthSession::State::unlocked);
    click(menu);
    ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
    click(menu->popup()->findChild<QAbstractButton*>("walletMenuSettings"));
    // Compared with the navigator's own result, so the test does not depend on what "/settings"
    // resolves to.
    EXPECT_EQ(model->shell().path(), RouteNavigator::resolve("/settings"));
    click(menu);
    ASSERT_TRUE(test::until([&] { return menu->popup() && menu->popup()->isVisible(); }));
    click(menu->popup()->findChild<QAbstractButton*>("walletMenuChange"));
    EXPECT_EQ(model->shell().path(), "/wallet/accounts");
    // Change Wallet is picked right after Settings, yet the route to come back to is "/vantri".
    EXPECT_EQ(model->shell().routeState().value("returnTo").toString(), "/vantri");
    EXPECT_FALSE(menu->isOpen());

    // No address: "—" and copying does nothing.
    menu->setWalletAddress({});
    EXPECT_EQ(menu->text(), QStringLiteral("\u2014"));
    // A known text makes an untouched clipboard recognisable, since the address copied earlier
    // would otherwise still be there.
    QGuiApplication::clipboard()->setText("before");
    menu->copyAddress();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_FALSE(menu->isCopied());
}

// Needs no fixture, as the functions checked are static and work on plain strings.
TEST(PortalChrome, ActiveTabBrandAndAddress)
{
    // The hash decides only on "/explorer": "#pools" selects pools there, but "/vantri/positions"
    // with the same hash stays on explorer. "/vantri/positions" and "/vantri/position/7" must not
    // be confused by a prefix match, and a route with no tab of its own, such as "/swap", falls
    // back to portfolio.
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
    auto* nav = new VantriTopNav(*host, "nova", signIn(0), ports(), window.get());
    row->addWidget(nav);
    // With no target route, the back button steps through the history. The header built further
    // down has a target and goes there instead.
    auto* header = new VantriPageHeader(*host, std::nullopt, "Details", window.get());
    row->addWidget(header);
    show();
    model->shell().go("/vantri");
    EXPECT_TRUE(nav->tabButton("portfolio")->isChecked());
    click(nav->tabButton("pools"));
    EXPECT_EQ(model->shell().path(), "/explorer#pools");
    EXPECT_TRUE(nav->tabButton("pools")->isChecked());
    EXPECT_FALSE(nav->tabButton("portfolio")->isChecked());

    model->shell().setState(AuthSession::State::locked);
    click(nav->tabButton("explorer"));
    click(nav->brandButton());
    EXPECT_EQ(model->shell().path(), "/explorer#pools");
    // The checked tab follows the route and not the click, so a refused click must leave the old
    // tab checked.
    EXPECT_TRUE(nav->tabButton("pools")->isChecked());
    EXPECT_FALSE(nav->tabButton("explorer")->isChecked());
    // The header's history step works while locked too.
    click(header->backButton());
    // The refused clicks added nothing to the history, so one step back from "/explorer#pools" is
    // "/vantri".
    EXPECT_EQ(model->shell().path(), "/vantri");
    model->shell().setState(AuthSession::State::unlocked);

    auto* to = new VantriPageHeader(*host, QStringLiteral("/explorer#overview"), "Pool", window.get());
    row->addWidget(to);
    click(to->backButton());
    EXPECT_EQ(model->shell().path(), "/explorer#overview");
    EXPECT_TRUE(nav->tabButton("explorer")->isChecked());
}
