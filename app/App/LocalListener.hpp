#pragma once
// A local (AF_UNIX stream) socket that receives one message per connection: the bytes a peer
// writes before it closes its end. It runs on the main thread's event loop, needs nothing beyond
// Qt Core, and only takes messages from the allowed user. A message over the size limit, or a
// connection that stays open past the stall limit, is dropped without reaching the handler.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <QObject>

class QSocketNotifier;

namespace kovra {

class ScheduledTimer;
class TimerSource;

// Whether the process at the other end of a connected local socket runs as `user` (SO_PEERCRED);
// false when that cannot be told.
bool peerIsUser(int descriptor, uid_t user);

class LocalListener final : public QObject {
public:
    struct Limits {
        std::size_t maximumBytes;         // a longer message is dropped
        std::chrono::milliseconds stall;  // a connection still open this long after it came is dropped
        std::size_t connections;          // connections open at once; more are closed at once
    };
    using Handler = std::function<void(std::string message)>;
    // The user a connection must come from, asked for each connection.
    using AllowedUser = std::function<uid_t()>;

    // Listens at `path` with a socket file only its owner may use. A file already there is replaced
    // only when `replaceExisting` (the caller knows it is left over); otherwise, and when the socket
    // cannot be made, there is no listener (null, with a line on stderr). The handler runs on the
    // main thread.
    static LocalListener* create(const std::filesystem::path& path, bool replaceExisting, const Limits& limits,
                                 AllowedUser allowedUser, TimerSource& timers, Handler handler, QObject* owner);
    // Sends one message to the listener at `path` and closes the connection; false when it could not
    // all be written within `limit` (the listener then sees a cut message).
    static bool send(const std::filesystem::path& path, std::string_view message, std::chrono::milliseconds limit);

    // Closes every connection and removes the socket file while it is still this listener's.
    ~LocalListener() override;

    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

private:
    struct Connection;

    LocalListener(int descriptor, std::filesystem::path path, dev_t device, ino_t inode, const Limits& limits,
                  AllowedUser allowedUser, TimerSource& timers, Handler handler, QObject* owner);
    void acceptAll();
    void readFrom(int descriptor);
    void finish(int descriptor, bool deliver);

    int descriptor_;
    std::filesystem::path path_;
    dev_t device_;
    ino_t inode_;
    Limits limits_;
    AllowedUser allowedUser_;
    TimerSource& timers_;
    Handler handler_;
    QSocketNotifier* notifier_;
    std::unique_ptr<ScheduledTimer> resume_;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

} // namespace kovra
