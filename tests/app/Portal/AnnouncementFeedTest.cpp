// The announcement bell's loop over the application model and the stand-in's portal: the silent
// first reply, one notification per new announcement (also after a restart), the seen list's cap,
// signing out on session failures, "Mark as read", a wallet change, the saved sessions read off
// the main thread, and hostile answers.
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include <QApplication>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "../../core/Vantri/PortalRig.hpp"
#include "App/AppModel.hpp"
#include "Settings/BundleSettings.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Encoding/ISO8601.hpp"
#include "Encoding/JS.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
#include "Signing/Ethereum.hpp"
#include "StandinCalls.hpp"
#include "PortalStandin.hpp"
#include "StandinServer.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/UserDefaults.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Portal/AnnouncementFeed.hpp"

using namespace kovra;

namespace {

test::PortalStandin& portal()
{
    return test::portalStandin();
}

const std::string p = "/api/v2/portal/";

// The requests the portal has had on the path.
int requestsTo(const std::string& path)
{
    // The total can include requests from before the step under test, so callers compare it with
    // an earlier count.
    int n = 0;
    for (const auto& request : portal().server.requests())
        if (request.path == path) ++n;
    return n;
}

// The model's saved portal sessions, with the thread of every read noted; the reads of one wallet
// can be held until released.
class ObservedSessions final : public VantriSessionStore {
public:
    explicit ObservedSessions(std::shared_ptr<AppStore> settings) : inner_(std::move(settings)) {}

    std::optional<std::string> token(std::string_view wallet) const override
    {
        // The waiter is copied under the lock but called after it is released. Waiting with the
        // mutex held would block the other wallet's read and takeThreads as well.
        std::function<void()> wait;
        {
            std::lock_guard lock(mutex_);
            // The thread is noted before the wait, so a held read is already on the list.
            threads_.push_back(QThread::currentThread());
            if (held_ && wallet == heldWallet_) wait = held_;
        }
        if (wait) wait();
        return inner_.token(wallet);
    }
    void setToken(std::string_view token, std::string_view wallet) override { inner_.setToken(token, wallet); }
    void clear(std::string_view wallet) override { inner_.clear(wallet); }
    void clearToken(std::string_view wallet, std::string_view token) override { inner_.clearToken(wallet, token); }

    void hold(const std::string& wallet, test::Gate& gate)
    {
        std::lock_guard lock(mutex_);
        heldWallet_ = wallet;
        // Only one wallet is held at a time; another call replaces the wallet and the gate.
        held_ = gate.waiter();
    }
    std::vector<QThread*> takeThreads()
    {
        std::lock_guard lock(mutex_);
        // The list is left empty, so the next call returns only the reads made after this one.
        return std::exchange(threads_, {});
    }

private:
    AppStoreVantriSessions inner_;
    // Guards the thread list and the held wallet, which the test sets on its own thread while
    // workers read them. It is mutable because token is const.
    mutable std::mutex mutex_;
    mutable std::vector<QThread*> threads_;
    std::string heldWallet_;
    std::function<void()> held_;
};

class AnnouncementFeedTest : public ::testing::Test {
protected:
    // One test also calls this again for each of its cases, so it has to build a complete new
    // state every time and not rely on a fresh fixture.
    void SetUp() override
    {
        test::qtApp();
        portal().reset();
        stack = test::openStack(dir.path(), keychain);
        AppModel::Environment environment;
        // The model builds its session store through this hook. Wrapping it here and keeping a
        // second owner lets a test hold and inspect the model's own reads.
        environment.makeVantriSessions = [this](std::shared_ptr<AppStore> settings) {
            sessions = std::make_shared<ObservedSessions>(std::move(settings));
            return sessions;
        };
        model = std::make_unique<AppModel>(stack.storage, std::move(environment));
        // The host is built from the model's parts, so the model must exist first.
        host = std::make_unique<AppPortalHost>(model->parts());
        model->shell().setState(AuthSession::State::unlocked);
    }
    QString signIn(int index) { return test::signIn(*model, index); }
    // The bell receives plain pointers to the store, timers and clock and a reference to the host.
    // It must therefore be gone before the fixture's members, which holds as long as tests keep it
    // in a local variable.
    std::unique_ptr<AnnouncementFeed> feed(UserDefaults& store)
    {
        AnnouncementFeed::Ports ports;
        ports.defaults = &store;
        ports.timers = &timers;
        ports.clock = &clock;
        ports.notify = [this](const QString& title, const QString& body) {
            // Title and body are joined with a bar so that one string comparison checks both.
            notified.push_back((title + "|" + body).toStdString());
        };
        return std::make_unique<AnnouncementFeed>(*host, ports);
    }
    // Runs the next poll and waits for its answers.
    void nextPoll(AnnouncementFeed& bell)
    {
        int changes = 0;
        // Connected before the clock moves, so a change signalled early is not missed.
        auto connection = QObject::connect(&bell, &AnnouncementFeed::changed, [&] { ++changes; });
        timers.advance(AnnouncementFeed::pollInterval);
        EXPECT_TRUE(test::until([&] { return changes > 0; }));
        // The lambda refers to a local counter and must not stay connected after this method
        // returns.
        QObject::disconnect(connection);
    }
    std::vector<std::string> seen() const
    {
        // Reads the fixture's own store, not one that a test has reopened on the same file.
        return defaults.stringList(VantriAnnouncements::seenKey).value_or(std::vector<std::string>{});
    }
    void publish(const std::string& id, const std::string& title)
    {
        auto answer = test::call(portal().control.url(), "POST", "/_standin/announcements",
                                 Json::objectOf({{"id", id}, {"title", title}, {"body", "Body of " + title}}));
        ASSERT_EQ(answer.status, 200);
    }

    test::TempDir dir;
    // One keychain for every SetUp() of a test: the settings file stays readable.
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    test::Stack stack;
    std::shared_ptr<ObservedSessions> sessions;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppPortalHost> host;
    // Time stands still unless a test advances it, so time stamps can be compared exactly. It is
    // declared before the timers, which are built on it.
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'100))};
    test::ManualTimers timers{clock};
    UserDefaults defaults{dir.path() / "defaults.json"};
    std::vector<std::string> notified;
};

std::vector<std::string> titles(const AnnouncementFeed& bell)
{
    std::vector<std::string> out;
    for (const Json& item : bell.announcements()) out.push_back(JS::string(item.find("title")));
    return out;
}

} // namespace

TEST_F(AnnouncementFeedTest, FirstReplyIsSilentAndANewAnnouncementNotifiesOnceAlsoAfterARestart)
{
    const QString wallet = signIn(0);
    auto bell = feed(defaults);
    bell->start(wallet);
    ASSERT_TRUE(test::until([&] { return bell->shown(); }));
    // The bell is shown as soon as a session is found, and seeded only after the first reply,
    // hence two waits.
    ASSERT_TRUE(test::until([&] { return bell->seeded(); }));
    EXPECT_TRUE(notified.empty());
    // The silent reply still records its ids, in the order of the reply; that is what keeps them
    // from notifying later.
    EXPECT_EQ(seen(), (std::vector<std::string>{"fees-2026-12", "vault-2026-11", "maintenance-2026-11-28", "welcome"}));
    EXPECT_EQ(bell->announcementUnread(), 4);
    EXPECT_EQ(bell->supportUnread(), 0);
    EXPECT_EQ(bell->total(), 4);
    EXPECT_EQ(titles(*bell).back(), "Welcome to the desktop portal");

    publish("live-1", "Live one");
    nextPoll(*bell);
    EXPECT_EQ(notified, (std::vector<std::string>{"Live one|Body of Live one"}));
    // The same announcement comes back in this reply, but its id is now on the seen list.
    nextPoll(*bell);
    EXPECT_EQ(notified.size(), 1u);

    // A restart: the seen list is read back from the defaults file.
    bell.reset();
    // A second store on the same file stands for the next run of the application.
    UserDefaults reopened(dir.path() / "defaults.json");
    auto again = feed(reopened);
    // Published while no bell is running, so it falls into the new bell's silent first reply. Only
    // live-3, published after that reply, may notify.
    publish("live-2", "Live two");
    again->start(wallet);
    ASSERT_TRUE(test::until([&] { return again->seeded(); }));
    publish("live-3", "Live three");
    nextPoll(*again);
    EXPECT_EQ(notified, (std::vector<std::string>{"Live one|Body of Live one", "Live three|Body of Live three"}));
}

TEST_F(AnnouncementFeedTest, TheSeenListKeepsItsLast200)
{
    std::vector<std::string> old;
    for (int i = 0; i < 200; ++i) old.push_back("old-" + std::to_string(i));
    defaults.setStringList(VantriAnnouncements::seenKey, old);
    auto bell = feed(defaults);
    bell->start(signIn(0));
    ASSERT_TRUE(test::until([&] { return bell->seeded(); }));
    const auto kept = seen();
    ASSERT_EQ(kept.size(), 200u);
    // The 200 old ids and the portal's 4 make 204, so the four oldest, old-0 to old-3, fall off
    // the front and the new ones stay at the end.
    EXPECT_EQ(kept.front(), "old-4");
    EXPECT_EQ(kept.back(), "welcome");
}

TEST_F(AnnouncementFeedTest, SessionFailuresOfBothRequestsSignTheBellOut)
{
    const struct {
        std::string name;
        int announcements;
        int support;
        std::string body;
        bool signedOut;
    } cases[] = {
        {"both 401", 401, 401, R"({"ok":false,"error":"Unauthorized"})", true},
        {"both 403", 403, 403, R"({"ok":false,"error":"Forbidden"})", true},
        {"session text", 400, 400, R"({"ok":false,"error":"Session token required"})", true},
        // A 401 alone would drop the shared token under the other request too.
        {"one alone", 403, 200, R"({"ok":false,"error":"Forbidden"})", false},
        {"both 500", 500, 500, R"({"ok":false,"error":"Internal failure"})", false},
    };
    for (const auto& c : cases) {
        // An earlier case may have ended the session, so each case starts from a new model with a
        // wallet signed in again.
        SetUp();
        auto bell = feed(defaults);
        bell->start(signIn(0));
        ASSERT_TRUE(test::until([&] { return bell->seeded(); })) << c.name;
        // The panel is opened so that its closing on sign-out can be seen.
        model->shell().setAnnouncementsOpen(true);
        // Set only after the first reply, so the bell holds 4 unread announcements that the
        // failure either clears or keeps.
        portal().server.reply("GET", p + "announcements", c.announcements, c.body);
        if (c.support != 200) portal().server.reply("GET", p + "support/unread-count", c.support, c.body);
        nextPoll(*bell);
        EXPECT_EQ(!bell->shown(), c.signedOut) << c.name;
        EXPECT_EQ(!model->shell().announcementsOpen(), c.signedOut) << c.name;
        EXPECT_EQ(bell->announcements().empty(), c.signedOut) << c.name;
        EXPECT_EQ(bell->total(), c.signedOut ? 0 : 4) << c.name;
        EXPECT_EQ(bell->seeded(), !c.signedOut) << c.name;
        // Signed out, the loop has ended; otherwise it polls on.
        EXPECT_EQ(timers.scheduled(), c.signedOut ? 0u : 1u) << c.name;
        // The bell goes before the next SetUp replaces the host it was built on.
        bell.reset();
    }
}

TEST_F(AnnouncementFeedTest, AResetOfABellThatNeverHadASessionLeavesThePanelAlone)
{
    model->shell().setAnnouncementsOpen(true); // a notification click while the bell is being built
    auto bell = feed(defaults);
    bell->start(QStringLiteral("0x0000000000000000000000000000000000000001"));
    // There is nothing to poll for this address, so the end of the session check is the only thing
    // to wait for.
    ASSERT_TRUE(test::until([&] { return !bell->checkingSession(); }));
    EXPECT_FALSE(bell->shown());
    // Closing the panel belongs to losing a session; a bell that was never shown must not undo the
    // user's click.
    EXPECT_TRUE(model->shell().announcementsOpen());
    EXPECT_EQ(timers.scheduled(), 0u); // no session: the loop has ended
}

TEST_F(AnnouncementFeedTest, SavedSessionsThatCannotBeReadKeepTheBellQuietAndAreReadAgain)
{
    const QString wallet = signIn(0);
    // Kept so that the readable value can be put back later.
    const auto saved = stack.app->json(AppStoreVantriSessions::key);
    ASSERT_TRUE(saved);
    // An object cut off in the middle cannot be parsed, which is a different case from a store
    // with no entry for the wallet.
    stack.app->setJSON(AppStoreVantriSessions::key, asBytes(R"({"0xab":{"token":)"));
    // The file is compared with this copy after each attempt: a failed read must not lead to a
    // write that replaces the saved sessions.
    const std::string stored = test::readFile(dir / "kovra-desktop-store.json");
    model->shell().setAnnouncementsOpen(true);
    auto bell = feed(defaults);
    bell->start(wallet);
    // Not "no session" (which ends the loop): the bell stays hidden and reads again at the next poll.
    ASSERT_TRUE(test::until([&] { return timers.scheduled() == 1u; }));
    EXPECT_FALSE(bell->shown());
    // The check still counts as open, whereas a wallet without a session ends it.
    EXPECT_TRUE(bell->checkingSession());
    EXPECT_TRUE(model->shell().announcementsOpen());
    EXPECT_EQ(test::readFile(dir / "kovra-desktop-store.json"), stored);
    nextPoll(*bell);
    EXPECT_FALSE(bell->shown());
    EXPECT_EQ(timers.scheduled(), 1u);
    EXPECT_EQ(test::readFile(dir / "kovra-desktop-store.json"), stored);

    // Readable again: the next poll finds the session and the bell starts.
    stack.app->setJSON(AppStoreVantriSessions::key, BytesView(saved->data(), saved->size()));
    nextPoll(*bell);
    EXPECT_TRUE(bell->shown());
    // The change that ended the poll may be the session being found, so the first reply is waited
    // for separately.
    ASSERT_TRUE(test::until([&] { return bell->seeded(); }));
    EXPECT_EQ(bell->announcementUnread(), 4);
}

TEST_F(AnnouncementFeedTest, TheSavedSessionsAreReadOffTheMainThreadAndAStaleAnswerIsDropped)
{
    const QString first = signIn(0);
    const QString second = QString::fromStdString(test::devKey(1).address); // no session
    auto announcementRequests = [] { return requestsTo(p + "announcements"); };
    const int requestsBefore = announcementRequests();
    // Throws away the reads made while signing in, so that the count at the end covers the two
    // starts only.
    sessions->takeThreads();
    test::Gate gate;
    sessions->hold(first.toStdString(), gate);
    auto bell = feed(defaults);
    // The read of the first wallet is held on its worker: the start has returned all the same.
    bell->start(first);
    // The first read has to be on its worker before the second start, or there would be no late
    // answer to drop.
    ASSERT_TRUE(gate.held(1));
    EXPECT_TRUE(bell->checkingSession());
    EXPECT_FALSE(bell->shown());

    bell->start(second);
    ASSERT_TRUE(test::until([&] { return !bell->checkingSession(); }));
    EXPECT_FALSE(bell->shown());

    // The first wallet's answer (it has a session) arrives late and changes nothing.
    int changes = 0;
    // Connected only after the second wallet's outcome is in, so any signal counted from here
    // comes from the late answer.
    QObject::connect(bell.get(), &AnnouncementFeed::changed, [&] { ++changes; });
    gate.open();
    // First the worker finishes, then the posted events are delivered. Checking before both have
    // happened would pass even if the late answer were still on its way.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30'000));
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(bell->shown());
    EXPECT_EQ(bell->walletAddress(), second);
    EXPECT_EQ(timers.scheduled(), 0u);
    // The first wallet does have a session, so accepting its answer would show up as a request for
    // its announcements.
    EXPECT_EQ(announcementRequests(), requestsBefore);

    const auto threads = sessions->takeThreads();
    // One read for each start, and neither on the main thread.
    EXPECT_EQ(threads.size(), 2u);
    for (QThread* thread : threads) EXPECT_NE(thread, QCoreApplication::instance()->thread());
}

TEST_F(AnnouncementFeedTest, MarkAsRead)
{
    auto bell = feed(defaults);
    bell->start(signIn(0));
    ASSERT_TRUE(test::until([&] { return bell->seeded(); }));
    auto marks = [] { return requestsTo(p + "announcements/fees-2026-12/read"); };
    // Counted before the first mark, so that the difference is exactly what this bell sent.
    const int before = marks();
    bell->markRead("fees-2026-12");
    EXPECT_TRUE(bell->isMarking("fees-2026-12"));
    bell->markRead("fees-2026-12"); // one request while one is in flight
    ASSERT_TRUE(test::until([&] { return !bell->isMarking("fees-2026-12"); }));
    const Json& first = bell->announcements().front();
    EXPECT_EQ(*first.find("is_read"), Json(true));
    // The time comes from the bell's clock port, not from the reply, and matches exactly because
    // the clock is not moving.
    EXPECT_EQ(*first.find("read_at"), Json(ISO8601::fractional(clock.now())));
    // The count drops from 4 to 3 locally, before another poll.
    EXPECT_EQ(bell->announcementUnread(), 3);
    EXPECT_EQ(marks() - before, 1);
    // The portal agrees on the next poll.
    nextPoll(*bell);
    EXPECT_EQ(bell->announcementUnread(), 3);

    // An existing time stays; the count never goes below 0; no id does nothing.
    portal().server.reply(
        "GET", p + "announcements", 200,
        R"({"ok":true,"data":{"announcements":[{"announcement_id":"fees-2026-12","read_at":"2026-01-01T00:00:00Z"},{"title":"no id"}],"unread_count":0}})");
    nextPoll(*bell);
    bell->markRead("fees-2026-12");
    bell->markRead("");
    ASSERT_TRUE(test::until([&] { return !bell->isMarking("fees-2026-12"); }));
    EXPECT_EQ(*bell->announcements().front().find("read_at"), Json("2026-01-01T00:00:00Z"));
    // The portal reported 0 unread, so taking one off for the marked item would give -1 without
    // the lower bound.
    EXPECT_EQ(bell->announcementUnread(), 0);

    // A failure only ends the busy state.
    portal().server.clearRoutes();
    portal().server.reply("POST", p + "announcements/vault-2026-11/read", 500, R"({"ok":false,"error":"Internal failure"})");
    nextPoll(*bell);
    bell->markRead("vault-2026-11");
    ASSERT_TRUE(test::until([&] { return !bell->isMarking("vault-2026-11"); }));
    // The item keeps its state and the count stays at 3, so the user can try again.
    EXPECT_EQ(*bell->announcements().at(1).find("is_read"), Json(false));
    EXPECT_EQ(bell->announcementUnread(), 3);
}

TEST_F(AnnouncementFeedTest, AWalletChangeDropsTheOldLoopsAnswersAndStartsSilently)
{
    const QString first = signIn(0);
    const QString second = signIn(1);
    auto bell = feed(defaults);
    bell->start(first);
    ASSERT_TRUE(test::until([&] { return bell->seeded(); }));
    // The old wallet's next answer is held until the new wallet's loop has begun, and would bring
    // an unread announcement.
    test::Gate gate;
    // The handler may run for both wallets at once on the server's threads, so the counter is
    // atomic, and it is shared so that the handler keeps it alive.
    auto calls = std::make_shared<std::atomic<int>>(0);
    portal().server.on("GET", p + "announcements", [calls, wait = gate.waiter()](const httplib::Request&,
                                                                                httplib::Response& response) {
        // Only the first request on the route is the old wallet's. That holds because the second
        // start waits until the gate has been reached.
        const bool old = (*calls)++ == 0;
        if (old) wait();
        response.set_content(old ? R"({"ok":true,"data":{"announcements":[{"announcement_id":"stale","title":"stale"}],"unread_count":1}})"
                                 : R"({"ok":true,"data":{"announcements":[{"announcement_id":"fresh","title":"fresh"}],"unread_count":1}})",
                             "application/json");
    });
    timers.advance(AnnouncementFeed::pollInterval);
    ASSERT_TRUE(test::until([&] { return gate.arrived() == 1; }));
    bell->start(second);
    // A new wallet starts unseeded, so its first reply is silent again, just as after a restart.
    EXPECT_FALSE(bell->seeded());
    ASSERT_TRUE(test::until([&] { return bell->seeded(); }));
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the old wallet's answer has come, and is dropped
    EXPECT_EQ(titles(*bell), (std::vector<std::string>{"fresh"}));
    // Both lists hold an unread item: fresh is quiet as a first reply, and stale would have
    // notified or replaced the list if it had been accepted.
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(bell->walletAddress(), second);
}

TEST_F(AnnouncementFeedTest, HostileAnswersNeitherSignOutNorStopTheLoop)
{
    auto bell = feed(defaults);
    bell->start(signIn(0));
    ASSERT_TRUE(test::until([&] { return bell->seeded(); }));
    for (const auto& answer : test::hostileAnswers()) {
        portal().server.clearRoutes();
        // Both requests get the same bad answer, since a failure of only one could never sign the
        // bell out.
        test::answerWith(portal().server, "GET", p + "announcements", answer);
        test::answerWith(portal().server, "GET", p + "support/unread-count", answer);
        nextPoll(*bell);
        EXPECT_TRUE(bell->shown()) << answer.name;
        // One scheduled timer shows that the loop goes on and has not been doubled.
        EXPECT_EQ(timers.scheduled(), 1u) << answer.name;
        EXPECT_TRUE(notified.empty()) << answer.name;
    }
    // Data that is no object counts as an empty list; a support count that is no number as 0.
    portal().server.clearRoutes();
    portal().server.reply("GET", p + "announcements", 200, R"({"ok":true,"data":"none"})");
    // Here the data is an object with a count inside, not a number itself, so it adds nothing to
    // the total.
    portal().server.reply("GET", p + "support/unread-count", 200, R"({"ok":true,"data":{"count":3}})");
    nextPoll(*bell);
    EXPECT_TRUE(bell->announcements().empty());
    EXPECT_EQ(bell->total(), 0);
    // Counts past the 64-bit range clamp, and so does their sum.
    portal().server.clearRoutes();
    portal().server.reply("GET", p + "announcements", 200, R"({"ok":true,"data":{"announcements":[],"unread_count":1e300}})");
    portal().server.reply("GET", p + "support/unread-count", 200, R"({"ok":true,"data":"1e300"})");
    nextPoll(*bell);
    // The first count alone already clamps to the largest value, where adding anything positive
    // would overflow.
    EXPECT_EQ(bell->total(), std::numeric_limits<int64_t>::max());
}

TEST(AnnouncementPictures, OnlyWebAddressesAndHttpsOutsideThisMachine)
{
    const struct {
        const char* path;
        const char* origin;
        const char* url;
    } cases[] = {
        {"/static/a.png", "https://portal.example", "https://portal.example/static/a.png"},
        {"static/a.png", "https://portal.example", "https://portal.example/static/a.png"},
        {"https://cdn.example/b.png", "https://portal.example", "https://cdn.example/b.png"},
        {"http://cdn.example/b.png", "https://portal.example", ""},
        {"/static/a.png", "http://127.0.0.1:8080", "http://127.0.0.1:8080/static/a.png"},
        {"/static/a.png", "http://portal.example", ""},
        {"file:///etc/passwd", "https://portal.example", ""},
        {"javascript:alert(1)", "https://portal.example", ""},
        {"//evil.example/x.png", "https://portal.example", "https://evil.example/x.png"},
        {"", "https://portal.example", ""},
    };
    for (const auto& c : cases) {
        Json item = Json::emptyObject();
        item.set("image_path", c.path);
        EXPECT_EQ(AnnouncementFeed::pictureURL(item, c.origin).toStdString(), c.url) << c.path << " " << c.origin;
    }
    Json item = Json::emptyObject();
    // A path that is a number is not turned into text such as "5" and resolved; it gives no
    // picture.
    item.set("image_path", 5);
    EXPECT_EQ(AnnouncementFeed::pictureURL(item, "https://portal.example"), QString());
}
