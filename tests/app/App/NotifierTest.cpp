/*
 * Runs Notifier against a fake notification service over a private D-Bus daemon, with both ends in
 * this process and on this thread. show sends a Notify call, the fake records it and answers with
 * an id, and the notification counts as pending once that reply is in. Clicks and closings travel
 * back as signals carrying the id. Replies and signals move only while events are processed, so
 * the tests go through waitUntil before they look at a result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include "App/Notifier.hpp"
#include "PrivateBus.hpp"
#include "QtTestApp.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// A small notification service: records every Notify call and numbers the notifications.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The fields are grouped by type and do not follow the order of Notify's parameters, which
    // matters for the positional initializer there. The hints are not recorded.
    struct Call {
        QString app, icon, summary, body;
        uint replaces;
        QStringList actions;
        int timeout;
    };
    std::vector<Call> calls;
    // Markup is absent by default, so bodies are expected unescaped. The test that adds it does so
    // before it builds its Notifier.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // The parameter types form the D-Bus signature, so changing one, even from uint to int, would
    // stop calls from matching this slot.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int timeout)
    {
        calls.push_back({app, icon, summary, body, replaces, actions, timeout});
        // The call is already stored, so the first id is 1 + 40 = 41, the next 42. The offset
        // keeps ids apart from indexes into calls.
        return static_cast<uint>(calls.size()) + 40;
    }
    // Qt sends the return value first and then the reference parameters, so the reply carries
    // name, vendor, version and spec in that order.
    QString GetServerInformation(QString& vendor, QString& version, QString& spec)
    {
        vendor = "kovra-test";
        version = "1";
        spec = "1.2";
        return "fake";
    }
};

bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more, so a condition met during the last round of events still counts after the
    // deadline.
    return done();
}

// Notifier and the fake get a connection each, so their messages really pass through the daemon.
// The daemon is declared first and thus outlives the fake and both handles.
struct Bus {
    PrivateBus bus;
    FakeNotifications fake;
    std::optional<QDBusConnection> serviceSide;
    std::optional<QDBusConnection> clientSide;
    // Connection names are shared across the process, and connecting under a used name returns the
    // existing connection, which would lead to an earlier test's daemon.
    static inline int count = 0;

    // Must succeed before anything else is used. Without the service, serviceSide stays empty, so
    // click and close may not be called.
    bool up(bool withService = true)
    {
        qtApp();
        if (bus.address().isEmpty()) return false;
        ++count;
        clientSide = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client%1").arg(count));
        if (!withService) return clientSide->isConnected();
        serviceSide = QDBusConnection::connectToBus(bus.address(), QStringLiteral("service%1").arg(count));
        return serviceSide->registerService(Notifier::service)
            && serviceSide->registerObject(Notifier::path, &fake, QDBusConnection::ExportAllSlots);
    }
    // Sends the signal for whatever id it is given, known or not, which lets a test imitate
    // another program's notification.
    void click(uint id)
    {
        auto signal = QDBusMessage::createSignal(Notifier::path, Notifier::interface, QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        serviceSide->send(signal);
    }
    void close(uint id)
    {
        auto signal = QDBusMessage::createSignal(Notifier::path, Notifier::interface, QStringLiteral("NotificationClosed"));
        // The explicit uint keeps the signal's signature at two unsigned numbers; a plain 2 would
        // be sent as a signed one.
        signal << id << uint(2);
        serviceSide->send(signal);
    }
};

} // namespace

TEST(Notifier, PostsTheNotificationAndRoutesAClick)
{
    Bus bus;
    ASSERT_TRUE(bus.up()) << "could not start a private dbus-daemon";
    Notifier notifier(*bus.clientSide);
    std::vector<std::string> opened;
    notifier.onOpenUpdates = [&] { opened.push_back("updates"); };
    notifier.onOpenAnnouncements = [&] { opened.push_back("announcements"); };

    notifier.show("Update available for Kovra", "Version 1.2.0 is available & <new>.", true, false);
    // show returns before the reply arrives, and a click can be matched only once the id is known.
    ASSERT_TRUE(waitUntil([&] { return notifier.pending() == 1; }));
    ASSERT_EQ(bus.fake.calls.size(), 1u);
    const auto& call = bus.fake.calls[0];
    EXPECT_EQ(call.app, "Kovra");
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, "Update available for Kovra");
    EXPECT_EQ(call.body, "Version 1.2.0 is available & <new>."); // no markup support: the text as it is
    // The list holds pairs of key and label; the key "default" is the one click sends back.
    EXPECT_EQ(call.actions, (QStringList{"default", "Open"}));
    EXPECT_EQ(call.timeout, -1);

    bus.click(41);
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"updates"});
}

TEST(Notifier, ClickRunsTheActionsItWasMarkedWith)
{
    Bus bus;
    ASSERT_TRUE(bus.up());
    bus.fake.capabilities << QStringLiteral("body-markup");
    Notifier notifier(*bus.clientSide);
    std::vector<std::string> opened;
    notifier.onOpenUpdates = [&] { opened.push_back("updates"); };
    notifier.onOpenAnnouncements = [&] { opened.push_back("announcements"); };

    notifier.show("Both", "a <b>", true, true);             // 41
    notifier.show("Neither", "Swap complete", false, false); // 42
    notifier.show("Neither", "Swap complete", false, false); // 43: identical texts, a separate notification
    notifier.show("News", "Announcement", false, true);      // 44
    ASSERT_TRUE(waitUntil([&] { return notifier.pending() == 4; }));
    EXPECT_EQ(bus.fake.calls[0].body, "a &lt;b&gt;"); // a markup server gets the text escaped

    bus.click(42);
    bus.click(999); // not ours
    bus.click(41);
    bus.click(44);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 3; }));
    // 41 was marked for both and gives updates, then announcements; 44 adds the last entry.
    // Signals from one connection arrive in order, so by then 42 and 999 have been handled without
    // effect.
    EXPECT_EQ(opened, (std::vector<std::string>{"updates", "announcements", "announcements"}));

    bus.close(43);
    // From four to three: the clicks before left all four pending, and it is the closing that
    // removes one.
    ASSERT_TRUE(waitUntil([&] { return notifier.pending() == 3; }));
}

TEST(Notifier, WithoutAServiceNothingIsShownOrReported)
{
    Bus bus;
    ASSERT_TRUE(bus.up(false));
    Notifier notifier(*bus.clientSide);
    int opened = 0;
    notifier.onOpenUpdates = [&] { ++opened; };
    // Empty means the signal has not come yet, which a plain bool could not tell apart from a
    // reported failure.
    std::optional<bool> settled;
    QObject::connect(&notifier, &Notifier::settled, [&](bool shown) { settled = shown; });
    notifier.show("Update ready to install", "Version 1.2.0 has finished downloading.", true, false);
    ASSERT_TRUE(waitUntil([&] { return settled.has_value(); }));
    EXPECT_FALSE(*settled);
    EXPECT_EQ(notifier.pending(), 0u);
    EXPECT_EQ(opened, 0);
}

#include "NotifierTest.moc"
