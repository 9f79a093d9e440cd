/*
 * Receives whole messages over a local stream socket and also holds the sending side. A listener
 * made by create waits on a notifier; acceptAll turns each admitted peer into a Connection,
 * readFrom gathers its bytes, and finish ends it, with or without a call to the handler.
 * Connections are kept in a map by descriptor, and callbacks carry the descriptor rather than a
 * pointer, so a late one finds nothing and returns. The end of the stream marks the end of a
 * message, so send must close its socket to complete one.
 */
#include "App/LocalListener.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "App/Timers.hpp"

namespace kovra {

namespace {

// Connections the kernel holds before they are accepted. Once these places are taken, a sender
// waits in connect.
constexpr int backlog = 16;
// How long accepting rests when the process is out of descriptors: the waiting connection would
// wake the loop again at once.
constexpr std::chrono::milliseconds acceptPause(200);

// Refuses a path that fills the whole field, so a terminating zero remains: with the 108 bytes
// Linux has, 107 is the longest.
bool fillAddress(sockaddr_un& address, const std::filesystem::path& path)
{
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.data(), text.size());
    return true;
}

} // namespace

bool peerIsUser(int descriptor, uid_t user)
{
    // The kernel recorded these credentials when the connection was made; they do not come from
    // the message.
    ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer
        && peer.uid == user;
}

struct LocalListener::Connection {
    Connection(int socket, QSocketNotifier* watcher) : descriptor(socket), notifier(watcher) {}
    // The notifier may be the one whose signal is running now: it goes later.
    ~Connection()
    {
        // Must come before the close: the number may be reused at once, and the event loop would
        // then watch a foreign descriptor.
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(descriptor);
    }
    // A copy would close the same descriptor twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int descriptor;
    QSocketNotifier* notifier;
    std::unique_ptr<ScheduledTimer> deadline;
    std::string bytes;
};

LocalListener* LocalListener::create(const std::filesystem::path& path, bool replaceExisting, const Limits& limits,
                                     AllowedUser allowedUser, TimerSource& timers, Handler handler, QObject* owner)
{
    auto refuse = [&path](const char* step, int error) -> LocalListener* {
        std::fprintf(stderr, "kovra: cannot listen at %s (%s): %s\n", path.c_str(), step, std::strerror(error));
        return nullptr;
    };
    // Keeps the temporary names of several listeners in one process apart. The name lies in the
    // target's own folder, so the rename stays on one file system.
    static int attempt = 0;
    // Bound under a name nobody connects to, made owner-only, then moved into place: the socket is
    // never reachable with the rights the umask would give it.
    const std::filesystem::path bound =
        path.parent_path() / (".kovra-" + std::to_string(::getpid()) + "-" + std::to_string(++attempt) + ".sock");
    sockaddr_un address;
    // The final path is checked too: it is never bound, but clients must fit it into the same
    // address field.
    if (!fillAddress(address, bound) || path.native().size() >= sizeof address.sun_path)
        return refuse("path", ENAMETOOLONG);
    // Non-blocking, because acceptAll calls accept until nothing is left and would otherwise hang
    // the event loop.
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) return refuse("socket", errno);
    ::unlink(bound.c_str()); // left by an ended process that had our process id

    struct stat info {};
    // The chain stops at the first failure. The rename comes last, so the socket already listens
    // when it appears under its real name, and it keeps the inode read just before. Without
    // replaceExisting, an existing file makes the rename fail.
    const char* failed = nullptr;
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) failed = "bind";
    else if (::chmod(bound.c_str(), 0600) != 0) failed = "chmod";
    else if (::listen(descriptor, backlog) != 0) failed = "listen";
    else if (::lstat(bound.c_str(), &info) != 0) failed = "stat";
    else if ((replaceExisting ? ::rename(bound.c_str(), path.c_str())
                              : ::renameat2(AT_FDCWD, bound.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE))
             != 0)
        failed = "rename";
    if (!failed)
        return new LocalListener(descriptor, path, info.st_dev, info.st_ino, limits, std::move(allowedUser), timers,
                                 std::move(handler), owner);
    // Saved first, since unlink and close may overwrite errno.
    int error = errno;
    ::unlink(bound.c_str());
    ::close(descriptor);
    return refuse(failed, error);
}

bool LocalListener::send(const std::filesystem::path& path, std::string_view message, std::chrono::milliseconds limit)
{
    sockaddr_un address;
    if (!fillAddress(address, path)) return false;
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return false;
    // Taken before connecting, so time spent there is missing from the time left for writing.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Connecting waits while the listener's backlog is full; the send timeout bounds that wait.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    // 1500 ms becomes 1 s and 500000 µs; the microseconds field must stay below one million.
    timeval wait {static_cast<time_t>(seconds.count()),
                  static_cast<suseconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds).count())};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    bool sending = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // An empty message skips the loop and succeeds once connected; the listener then delivers an
    // empty string.
    while (sending && !message.empty()) {
        // A full buffer returns at once, so the wait happens in poll under the deadline. A peer
        // that has gone gives an error instead of a SIGPIPE that would end the process.
        ssize_t sent = ::send(descriptor, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            message.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Rounded up: 0.4 ms left becomes 1 ms, not 0, which would give up early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd writable {descriptor, POLLOUT, 0};
            int ready = left.count() > 0 ? ::poll(&writable, 1, static_cast<int>(left.count())) : 0;
            if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
        }
        sending = false;
    }
    ::close(descriptor);
    // True means the kernel took all bytes; the listener may still drop the message, for instance
    // for its size.
    return sending;
}

LocalListener::LocalListener(int descriptor, std::filesystem::path path, dev_t device, ino_t inode,
                             const Limits& limits, AllowedUser allowedUser, TimerSource& timers, Handler handler,
                             QObject* owner)
    : QObject(owner)
    , descriptor_(descriptor)
    , path_(std::move(path))
    , device_(device)
    , inode_(inode)
    , limits_(limits)
    , allowedUser_(std::move(allowedUser))
    , timers_(timers)
    , handler_(std::move(handler))
    , notifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptAll(); });
}

LocalListener::~LocalListener()
{
    connections_.clear();
    notifier_->setEnabled(false);
    // While we listen no other listener can have replaced the file, unless it was told to.
    struct stat info {};
    // Device and inode tell our file from one a newer listener moved to the same path; removing
    // that would cut the newer one off.
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) ::unlink(path_.c_str());
    ::close(descriptor_);
}

void LocalListener::acceptAll()
{
    for (;;) {
        int descriptor = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            // A peer that gave up while queued is no reason to stop; the next one may be fine.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The notifier must rest, or the still waiting connection would wake the loop
                // without pause.
                notifier_->setEnabled(false);
                resume_ = timers_.after(acceptPause, [this] { notifier_->setEnabled(true); });
            }
            return;
        }
        // With a limit of 4 and 4 open, a fifth is accepted and closed at once, so it does not
        // linger in the queue.
        if (!peerIsUser(descriptor, allowedUser_()) || connections_.size() >= limits_.connections) {
            ::close(descriptor);
            continue;
        }
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        auto connection = std::make_unique<Connection>(descriptor, notifier);
        // Counted from acceptance and not renewed by readFrom, so a peer sending byte by byte is
        // cut off too.
        connection->deadline = timers_.after(limits_.stall, [this, descriptor] { finish(descriptor, false); });
        connections_[descriptor] = std::move(connection);
        connect(notifier, &QSocketNotifier::activated, this, [this, descriptor] { readFrom(descriptor); });
    }
}

void LocalListener::readFrom(int descriptor)
{
    auto found = connections_.find(descriptor);
    if (found == connections_.end()) return;
    std::string& bytes = found->second->bytes;
    char chunk[64 * 1024];
    for (;;) {
        ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
            // Exactly maximumBytes still passes. Checking after each chunk keeps the excess held
            // in memory to at most one chunk.
            if (bytes.size() > limits_.maximumBytes) return finish(descriptor, false);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // Nothing more for now; the bytes stay in the connection until the notifier fires again.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The peer closed its end (or the connection broke): what came is the message.
        return finish(descriptor, true);
    }
}

void LocalListener::finish(int descriptor, bool deliver)
{
    auto found = connections_.find(descriptor);
    if (found == connections_.end()) return;
    // Moved out first, because the erase destroys the buffer and closes the descriptor. The
    // connection is gone before the handler runs, and nothing here touches the listener
    // afterwards.
    std::string message = std::move(found->second->bytes);
    connections_.erase(found);
    if (!deliver) return;
    Handler handler = handler_; // the handler may end this listener
    handler(std::move(message));
}

} // namespace kovra
