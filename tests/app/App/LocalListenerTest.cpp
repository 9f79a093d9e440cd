// The local socket a running instance listens on: real sockets, a manual clock for the stall limit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "App/LocalListener.hpp"
#include "EventuallyTrue.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

constexpr uid_t nobody = 65534;

using test::eventually;

sockaddr_un addressOf(const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A socket bound at `path` (listening when asked); closing it leaves the file behind, as a crash does.
int boundSocket(const std::filesystem::path& path, bool listening)
{
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(path);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    if (listening) ::listen(descriptor, 1);
    return descriptor;
}

// The sending side of one connection, driven from the test's thread; the listener runs while the
// test waits.
class Peer {
public:
    explicit Peer(const std::filesystem::path& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address = addressOf(path);
        connected_ = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Peer() { end(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return connected_; }

    // Writes while the listener reads; false once the listener has closed the connection.
    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t sent = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) bytes.remove_prefix(static_cast<std::size_t>(sent));
            else if (sent < 0 && errno == EAGAIN) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            else return false;
        }
        return true;
    }

    void end()
    {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

    // Whether the listener has closed its end.
    bool closedByListener() const
    {
        char byte;
        ssize_t got = ::recv(descriptor_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN);
    }

    bool waitUntilClosedByListener() const
    {
        return eventually([this] { return closedByListener(); });
    }

private:
    int descriptor_;
    bool connected_ = false;
};

// Connects to `path` from a child process running as `nobody`: 0 when it connected, the errno
// when it could not, -1 when the child failed otherwise.
int connectAsNobody(const std::filesystem::path& path)
{
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setuid(nobody) != 0) _exit(255);
        int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = addressOf(path);
        _exit(::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

struct ListenerTest : ::testing::Test {
    ListenerTest() { test::qtApp(); }

    LocalListener* listen(bool replaceExisting = false)
    {
        return LocalListener::create(path, replaceExisting, limits, [this] { return allowed; }, timers,
                                     [this](std::string message) { received.push_back(std::move(message)); },
                                     &owner);
    }

    // Sends one whole message as a second start does and waits until it has arrived.
    bool deliver(const std::string& message)
    {
        std::size_t before = received.size();
        return LocalListener::send(path, message, 2s) && eventually([&] { return received.size() > before; });
    }

    test::TempDir dir;
    std::filesystem::path path = dir / "listener.sock";
    LocalListener::Limits limits {64, 10s, 3};
    uid_t allowed = ::getuid();
    ManualClock clock;
    test::ManualTimers timers {clock};
    QObject owner;
    std::vector<std::string> received;
};

} // namespace

TEST_F(ListenerTest, AMessageArrivesWholeWhenThePeerClosesItsEnd)
{
    ASSERT_TRUE(listen());
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the owner may connect";

    const std::string binary("\0\xff\xfe{\"argv\":", 12);
    const std::string messages[] = {"", "hello", std::string(64, 'x'), binary};
    for (const auto& message : messages) EXPECT_TRUE(deliver(message)) << message;
    EXPECT_EQ(received, std::vector<std::string>(std::begin(messages), std::end(messages)));

    // Written in pieces with pauses: nothing arrives before the end, then all of it.
    received.clear();
    Peer peer(path);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.write("{\"argv\":"));
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(peer.write("[]}"));
    peer.end();
    ASSERT_TRUE(eventually([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], "{\"argv\":[]}");
}

TEST_F(ListenerTest, TooLongOrStalledConnectionsAreDroppedAndOthersStillArrive)
{
    ASSERT_TRUE(listen());
    {
        Peer tooLong(path);
        ASSERT_TRUE(tooLong.connected());
        tooLong.write(std::string(65, 'x'));
        EXPECT_TRUE(tooLong.waitUntilClosedByListener());
    }

    // A sender stuck half-way holds nothing up.
    Peer stalled(path);
    ASSERT_TRUE(stalled.write("{\"argv\":[\"kov"));
    ASSERT_TRUE(deliver("next"));
    Peer second(path);
    Peer third(path);
    ASSERT_TRUE(second.write("{"));
    ASSERT_TRUE(third.write("{"));
    // Three are open: a fourth is closed at once.
    Peer fourth(path);
    EXPECT_TRUE(fourth.waitUntilClosedByListener());
    EXPECT_FALSE(stalled.closedByListener());

    // The stall limit ends them without a message.
    timers.advance(9s);
    EXPECT_FALSE(stalled.closedByListener());
    timers.advance(1s);
    EXPECT_TRUE(stalled.waitUntilClosedByListener());
    EXPECT_TRUE(second.waitUntilClosedByListener());
    EXPECT_TRUE(third.waitUntilClosedByListener());
    EXPECT_EQ(timers.scheduled(), 0u);
    ASSERT_TRUE(deliver("after"));
    EXPECT_EQ(received, (std::vector<std::string>{"next", "after"}));
}

TEST_F(ListenerTest, OnlyTheAllowedUserIsHeard)
{
    ASSERT_TRUE(listen());
    allowed = ::getuid() + 1;
    Peer other(path);
    ASSERT_TRUE(other.connected());
    other.write("{\"argv\":[]}");
    EXPECT_TRUE(other.waitUntilClosedByListener());
    EXPECT_TRUE(received.empty());
    allowed = ::getuid();
    ASSERT_TRUE(deliver("mine"));
    EXPECT_EQ(received, std::vector<std::string>{"mine"});
}

TEST(PeerCredentials, AreNoneForAPipe)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_FALSE(peerIsUser(pipeEnds[0], ::getuid())) << "not a socket";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// SO_PEERCRED names the user of the connecting process. Telling another user apart needs a
// process of another user, so this runs where the tests run as root (as in CI).
TEST(PeerCredentials, TellAnotherUser)
{
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";

    test::TempDir dir;
    const auto open = dir / "open";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    const auto path = open / "peer.sock";
    int listening = boundSocket(path, true);
    ASSERT_GE(listening, 0);
    ::chmod(path.c_str(), 0777);

    ASSERT_EQ(connectAsNobody(path), 0);
    int accepted = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(peerIsUser(accepted, ::getuid()));
    EXPECT_TRUE(peerIsUser(accepted, nobody));
    ::close(accepted);
    ::close(listening);
}

// The listener's socket file keeps another user out even in a folder everyone may enter.
TEST_F(ListenerTest, AnotherUserCannotConnect)
{
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    ASSERT_TRUE(listen());
    EXPECT_EQ(connectAsNobody(path), EACCES);
}

TEST_F(ListenerTest, AFileAlreadyThereIsReplacedOnlyWhenAsked)
{
    int leftover = boundSocket(path, false);
    ASSERT_GE(leftover, 0);
    ::close(leftover);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    EXPECT_FALSE(listen(false));
    EXPECT_TRUE(owner.findChildren<QObject*>().isEmpty());
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "left alone";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";

    LocalListener* first = listen(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(deliver("taken over"));

    // A listener that was replaced leaves its successor's file; the last one removes its own.
    LocalListener* second = listen(true);
    ASSERT_TRUE(second);
    delete first;
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(deliver("second"));
    delete second;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(received, (std::vector<std::string>{"taken over", "second"}));
}

TEST_F(ListenerTest, SendingGivesUpWithinItsLimit)
{
    EXPECT_FALSE(LocalListener::send(path, "nobody listens", 2s));

    // Listening but never reading: a long message fills the socket and the sender stops in time.
    int listening = boundSocket(path, true);
    ASSERT_GE(listening, 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(LocalListener::send(path, std::string(1 << 20, 'x'), 150ms));
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_LT(timer.elapsed(), 2000);
    ::close(listening);
}
