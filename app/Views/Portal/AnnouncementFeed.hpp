#pragma once
// The announcement bell's state and loop. It reads whether the wallet it is given holds a portal
// session on a worker (the saved sessions are a settings-file value the window never waits for);
// saved sessions that cannot be read keep the bell hidden and are read again at the next poll,
// never taken for "no session". While the wallet holds a session, it asks the portal every 30 s
// for the announcements and the number of unread support replies (both at once, on workers),
// applies the answers on the main thread (announcements first), records the ids it has seen in the
// user defaults, and notifies each new unread announcement once. Both requests failing because the
// session is gone signs the bell out. A new wallet, or stop(), ends the loop: answers still on
// their way are dropped. Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class PortalHost;
class UserDefaults;

// What the feed is built with; the defaults are the application's own.
struct AnnouncementFeedPorts {
    // Shows a desktop notification of a new announcement (title and body as plain text).
    using Notify = std::function<void(const QString& title, const QString& body)>;

    UserDefaults* defaults = nullptr; // UserDefaults::standard() when empty
    Notify notify;                    // AnnouncementFeed::notifierOf(host) when empty
    TimerSource* timers = nullptr;    // TimerSource::main() when empty
    const Clock* clock = nullptr;     // Clock::system() when empty
};

class AnnouncementFeed : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{30'000};
    // The largest picture fetched for a card.
    static constexpr qsizetype maximumPictureBytes = 2 * 1024 * 1024;

    using Notify = AnnouncementFeedPorts::Notify;
    using Ports = AnnouncementFeedPorts;

    AnnouncementFeed(PortalHost& host, Ports ports = {}, QObject* parent = nullptr);
    ~AnnouncementFeed() override;

    // The host's desktop notifications, while the host lives.
    static Notify notifierOf(PortalHost& host);

    // Starts the loop (the bell is on screen) for this wallet; a different wallet restarts it.
    void start(const QString& walletAddress);
    // Ends the loop (the bell left the window); late answers are dropped.
    void stop();
    bool running() const { return running_; }

    const QString& walletAddress() const { return wallet_; }
    bool authenticated() const { return authenticated_; }
    // The bell shows: a wallet with a portal session.
    bool shown() const { return !wallet_.isEmpty() && authenticated_; }
    // The saved session of the wallet is being read (or will be read again at the next poll).
    bool checkingSession() const { return running_ && !sessionRead_; }
    const JsonArray& announcements() const { return announcements_; }
    int64_t announcementUnread() const { return announcementUnread_; }
    int64_t supportUnread() const { return supportUnread_; }
    int64_t total() const;
    bool isMarking(const std::string& id) const { return marking_.count(id) > 0; }
    bool seeded() const { return seeded_; }

    // Marks the announcement read at the portal, then here. Nothing for an empty id, one already
    // being marked, or without a portal client; a failure only ends the busy state.
    void markRead(const std::string& id);

    // The panel's open state lives in the host's shell.
    bool panelOpen() const;
    void setPanelOpen(bool open);
    // Closes the panel and opens the support tickets (only while unlocked).
    void openSupport();

    // A card's picture: "image_path" resolved against the portal's web origin; only http and https
    // addresses with a host, and https unless the host is this machine. Empty for none.
    static QString pictureURL(const Json& announcement, const QString& origin);

signals:
    void changed();

private:
    struct Answers;
    void checkSession();
    void sessionRead(bool authenticated);
    void cycle();
    void received(const Answers& answers);
    void apply(const Json& data);
    void reset();
    void schedule();

    PortalHost& host_;
    UserDefaults& defaults_;
    Notify notify_;
    TimerSource& timers_;
    const Clock& clock_;
    KeyedTask task_;
    std::unique_ptr<ScheduledTimer> next_;
    uint64_t generation_ = 0;
    bool running_ = false;

    QString wallet_;
    bool authenticated_ = false;
    bool sessionRead_ = false;
    bool everAuthenticated_ = false;
    JsonArray announcements_;
    int64_t announcementUnread_ = 0;
    int64_t supportUnread_ = 0;
    std::set<std::string> marking_;
    bool seeded_ = false;
};

} // namespace kovra
