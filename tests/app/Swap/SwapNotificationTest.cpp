// The success screen's notification through the application's notifier to a notification service
// on a private bus: its title, and a body of server symbols that stays plain text.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDeadlineTimer>

#include "../App/FakeNotifications.hpp"
#include "App/Notifier.hpp"
#include "PrivateBus.hpp"
#include "SwapRig.hpp"
#include "Views/Swap/SwapSuccessView.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The fake service lives in this thread and is called through its event loop, so the wait has to
// process events; sleeping would leave the call undelivered.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more, so a condition met just as the ten seconds run out still counts.
    return done();
}

// Only the received symbol varies; the amounts are strings that the expected bodies repeat digit
// for digit.
SwapSubmitted record(std::string toSymbol)
{
    SwapSubmitted s;
    s.fromAmount = "1.5";
    s.fromChainId = 1;
    s.fromSymbol = "ETH";
    s.fromNetworkSymbol = "ETH";
    s.hash = "0xfeed";
    s.toAmount = "1520.25";
    s.toChainId = 56;
    s.toNetworkSymbol = "BNB";
    s.toSymbol = std::move(toSymbol);
    return s;
}

} // namespace

class SwapNotification : public SwapRig {};

TEST_F(SwapNotification, TheSuccessScreenPostsSwapCompleteAsPlainText)
{
    // Declared first and so destroyed last, after the notifier and the service connection that use
    // it.
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "could not start a private dbus-daemon";
    FakeNotifications fake;
    // With this capability announced, a raw <b> in the body would be read as formatting, which is
    // what the second row guards against.
    fake.capabilities << QStringLiteral("body-markup");
    // Qt returns the existing connection for a name already in use, so service and client need
    // different names to be two peers on the bus.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("swap-service"));
    ASSERT_TRUE(service.registerService(Notifier::service));
    ASSERT_TRUE(service.registerObject(Notifier::path, &fake, QDBusConnection::ExportAllSlots));
    Notifier notifier(QDBusConnection::connectToBus(bus.address(), QStringLiteral("swap-client")));
    host.notifier = &notifier;

    struct Row {
        std::string toSymbol;
        QString body;
    } rows[] = {
        {"USDT", "1.5 ETH to 1520.25 USDT completed."},
        // A server's symbol is text: the service reads markup, so it arrives escaped.
        {"<b>USDT</b>", "1.5 ETH to 1520.25 &lt;b&gt;USDT&lt;/b&gt; completed."},
    };
    // The fake keeps calls from earlier rows, so each row waits for exactly one more: 1, then 2.
    std::size_t seen = 0;
    for (const Row& row : rows) {
        // The record goes into the host's state before the model and view are built, since
        // building them is all that prompts the notification here.
        host.currentState = {{SwapHost::submittedKey(), QVariant::fromValue(record(row.toSymbol))}};
        SwapSuccessView view(new SwapSuccessModel(host));
        ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == seen + 1; }));
        EXPECT_EQ(fake.calls.back().summary, "Swap Complete");
        EXPECT_EQ(fake.calls.back().body, row.body);
        ++seen;
    }
    // The host belongs to the fixture and outlives the local notifier, so its pointer is cleared
    // before the notifier goes.
    host.notifier = nullptr;
}
