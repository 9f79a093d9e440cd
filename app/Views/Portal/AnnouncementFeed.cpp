/*
 * Runs the polling loop behind the announcement bell and keeps the results for the views to read.
 * start() clears the state and reads the session on a worker; a session leads to a cycle of two
 * requests, whose answers are applied on the main thread and followed by a timer for the next
 * cycle. One keyed task carries both the session check and the cycles, while marking as read runs
 * apart from it. A generation number, raised by stop(), lets timers and marks of an earlier run
 * recognise that they are late. Views learn of new state through changed().
 */
#include "Views/Portal/AnnouncementFeed.hpp"

#include <QUrl>

#include "Encoding/ISO8601.hpp"
#include "Network/TaskKit.hpp"
#include "Network/WebAddress.hpp"
#include "Storage/UserDefaults.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "Vantri/VantriClient.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

namespace A = VantriAnnouncements;

// The two outcomes of one cycle. For each request either the data or the error is set, so an empty
// optional means that the request failed.
struct AnnouncementFeed::Answers {
    std::optional<Json> announcements;
    std::exception_ptr announcementsError;
    std::optional<Json> support;
    std::exception_ptr supportError;
};

namespace {

// What one request gave: its data, or what it threw.
struct Outcome {
    std::optional<Json> data;
    std::exception_ptr error;
};

// One request under the wallet it was started for; its failure is kept, never thrown, so the
// other request of the cycle runs to its end.
std::function<Outcome()> request(std::shared_ptr<VantriClient> client, std::string wallet, Json (VantriClient::*call)())
{
    // The closure owns its client and wallet text, so it can run on a worker whatever the feed
    // does meanwhile.
    return [client = std::move(client), wallet = std::move(wallet), call] {
        Outcome outcome;
        try {
            outcome.data = ((*client->forWallet(wallet)).*call)();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
}

} // namespace

// Each port left empty falls back to the application's own object; a port given by pointer is kept
// as a reference and must outlive the feed.
AnnouncementFeed::AnnouncementFeed(PortalHost& host, Ports ports, QObject* parent)
    : QObject(parent)
    , host_(host)
    , defaults_(ports.defaults ? *ports.defaults : UserDefaults::standard())
    , notify_(ports.notify ? std::move(ports.notify) : notifierOf(host))
    , timers_(ports.timers ? *ports.timers : TimerSource::main())
    , clock_(ports.clock ? *ports.clock : Clock::system())
    , task_(this)
{
}

AnnouncementFeed::~AnnouncementFeed() = default;

AnnouncementFeed::Notify AnnouncementFeed::notifierOf(PortalHost& host)
{
    // The returned function may outlive the host, so it checks the guarded pointer on each call
    // and then does nothing.
    QPointer<PortalHost> guard(&host);
    return [guard](const QString& title, const QString& body) {
        if (!guard) return;
        guard->notify(title, body);
    };
}

void AnnouncementFeed::start(const QString& walletAddress)
{
    // A repeated start for the same wallet keeps the running loop, its counts and its timer.
    if (running_ && walletAddress == wallet_) return;
    stop();
    running_ = true;
    wallet_ = walletAddress;
    // Another wallet, or the bell back on screen: nothing of before shows, and the first reply
    // is recorded silently again.
    authenticated_ = false;
    sessionRead_ = false;
    announcements_.clear();
    announcementUnread_ = 0;
    supportUnread_ = 0;
    seeded_ = false;
    emit changed();
    checkSession();
}

void AnnouncementFeed::stop()
{
    running_ = false;
    // Raised before anything else is dropped: a timer or mark reply that still arrives compares
    // its captured number with this one.
    ++generation_;
    task_.cancel();
    next_.reset();
}

void AnnouncementFeed::checkSession()
{
    const std::shared_ptr<VantriClient> client = host_.vantri();
    // Without a client or a wallet there is nothing to read, so this counts as no session and no
    // worker is started.
    if (!client || wallet_.isEmpty()) return sessionRead(false);
    const std::string wallet = wallet_.toStdString();
    task_.run(
        QStringLiteral("session|") + wallet_,
        [client, wallet] {
            // A check already replaced reads no stored session.
            CancelToken::current().throwIfCancelled();
            return client->forWallet(wallet)->isAuthenticated();
        },
        [this](bool authenticated) { sessionRead(authenticated); },
        // Saved sessions that cannot be read: the bell stays quiet and reads them again at the
        // next poll; the portal's gate says why. Nothing is written over them.
        [this](std::exception_ptr) {
            // sessionRead_ stays false here, which is what makes the scheduled poll check the
            // session again and not ask for announcements.
            emit changed();
            schedule();
        });
}

void AnnouncementFeed::sessionRead(bool authenticated)
{
    sessionRead_ = true;
    authenticated_ = authenticated;
    // Set before cycle(), since a reset reached from there uses it to decide whether to close the
    // panel.
    if (authenticated) everAuthenticated_ = true;
    emit changed();
    cycle();
}

int64_t AnnouncementFeed::total() const
{
    return A::total(announcementUnread_, supportUnread_);
}

void AnnouncementFeed::cycle()
{
    if (!running_) return;
    const std::shared_ptr<VantriClient> client = host_.vantri();
    if (!authenticated_ || !client) {
        // No session or no client: the bell is emptied and no further poll is timed.
        reset();
        return;
    }
    const std::string wallet = wallet_.toStdString();
    // No failure handler is needed for the requests, as each one returns its error inside its
    // outcome.
    task_.run(
        QStringLiteral("announcements|") + wallet_,
        [client, wallet] {
            // Both at once; each keeps its own failure.
            auto outcomes = TaskKit::runParallel<Outcome>(
                {request(client, wallet, &VantriClient::announcements), request(client, wallet, &VantriClient::supportUnreadCount)});
            // The outcomes are read in the order of the requests above: 0 is the announcements, 1
            // the support count.
            return Answers{std::move(outcomes[0].data), outcomes[0].error, std::move(outcomes[1].data), outcomes[1].error};
        },
        [this](Answers answers) { received(answers); });
}

void AnnouncementFeed::received(const Answers& answers)
{
    // A request that failed leaves its part as the last good answer set it; the other part is
    // still updated.
    if (answers.announcements) apply(*answers.announcements);
    if (answers.support) {
        const Json zero(0);
        // A null support answer counts as zero replies, unlike a failed request, which keeps the
        // old number.
        supportUnread_ = A::count(answers.support->isNull() ? &zero : &*answers.support);
    }
    // Both must have failed in this way. One refused request beside a good answer, or a network
    // failure, keeps the session and waits for the next poll.
    if (!answers.announcements && !answers.support && A::authLike(answers.announcementsError) &&
        A::authLike(answers.supportError)) {
        // The session is gone: signed out, and the loop starts over, which resets the bell.
        authenticated_ = false;
        emit changed();
        reset();
        return;
    }
    emit changed();
    schedule();
}

// Times one poll, counted from the end of the last cycle, so a slow reply delays the next request
// and does not overlap it.
void AnnouncementFeed::schedule()
{
    QPointer<AnnouncementFeed> self(this);
    const uint64_t generation = generation_;
    next_ = timers_.after(pollInterval, [self, generation] {
        if (!self || self->generation_ != generation) return;
        if (self->sessionRead_) self->cycle();
        else self->checkSession();
    });
}

void AnnouncementFeed::reset()
{
    next_.reset();
    // Only a bell that had a session closes the panel: a bell being built again must not close
    // the panel that a notification click has just opened.
    if (everAuthenticated_) setPanelOpen(false);
    // Cleared after its use above, so a second reset in a row leaves the panel alone.
    everAuthenticated_ = false;
    announcements_.clear();
    announcementUnread_ = 0;
    supportUnread_ = 0;
    seeded_ = false;
    emit changed();
}

// Takes one announcements reply: notifies what is new, stores the seen ids, then replaces the list
// and the unread count. The first reply after a start or reset only records its ids.
void AnnouncementFeed::apply(const Json& data)
{
    JsonArray list = A::list(data);
    std::vector<std::string> seen = defaults_.stringList(A::seenKey).value_or(std::vector<std::string>{});
    if (seeded_) {
        for (const Json& item : list) {
            if (A::isRead(item)) continue;
            const std::string id = A::identifier(item);
            if (id.empty() || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            // Added at once, so an id that occurs twice in the same reply is notified once.
            seen.push_back(id);
            if (notify_)
                notify_(QString::fromStdString(A::notificationTitle(item)), QString::fromStdString(A::notificationBody(item)));
        }
    } else {
        for (const Json& item : list)
            if (const std::string id = A::identifier(item); !id.empty()) A::remember(seen, id);
        seeded_ = true;
    }
    defaults_.setStringList(A::seenKey, A::capped(std::move(seen)));
    announcements_ = std::move(list);
    // The count is the portal's own figure and not the list's length; a missing or null field
    // gives zero.
    const Json* unread = data.isObject() ? data.find("unread_count") : nullptr;
    const Json zero(0);
    announcementUnread_ = A::count(unread && !unread->isNull() ? unread : &zero);
}

void AnnouncementFeed::markRead(const std::string& id)
{
    const std::shared_ptr<VantriClient> client = host_.vantri();
    if (id.empty() || marking_.count(id) || !client) return;
    // Entered before changed() is sent, so the redraw already shows the button as busy and a
    // second press is refused.
    marking_.insert(id);
    emit changed();
    const std::string wallet = wallet_.toStdString();
    const uint64_t generation = generation_;
    QPointer<AnnouncementFeed> self(this);
    KeyedTask::once(
        this,
        [client, wallet, id] {
            client->forWallet(wallet)->markAnnouncementRead(id);
            return true;
        },
        [self, id, generation](bool) {
            if (!self) return;
            // Done whatever the generation, or the id would stay busy after a change of wallet.
            self->marking_.erase(id);
            // A mark of an earlier wallet's announcement changes nothing here.
            if (self->generation_ == generation) {
                // Read afresh, because a poll may have stored more ids while the mark was under
                // way.
                std::vector<std::string> seen =
                    self->defaults_.stringList(A::seenKey).value_or(std::vector<std::string>{});
                A::remember(seen, id);
                self->defaults_.setStringList(A::seenKey, A::capped(std::move(seen)));
                const std::string now = ISO8601::fractional(self->clock_.now());
                for (Json& item : self->announcements_)
                    if (A::identifier(item) == id) item = A::markedRead(std::move(item), now);
                // Lowered at once without waiting for a poll: 3 becomes 2, and 0 stays 0. The next
                // good announcements reply sets the portal's figure again.
                self->announcementUnread_ = std::max<int64_t>(0, self->announcementUnread_ - 1);
            }
            emit self->changed();
        },
        // Unmarked: it stays unread and may be marked again.
        [self, id](std::exception_ptr) {
            if (!self) return;
            self->marking_.erase(id);
            emit self->changed();
        });
}

bool AnnouncementFeed::panelOpen() const
{
    return host_.announcementsOpen();
}

void AnnouncementFeed::setPanelOpen(bool open)
{
    host_.setAnnouncementsOpen(open);
}

void AnnouncementFeed::openSupport()
{
    setPanelOpen(false);
    if (host_.state() == AuthSession::State::unlocked) host_.go(QStringLiteral("/vantri-support/support"));
}

QString AnnouncementFeed::pictureURL(const Json& announcement, const QString& origin)
{
    const Json* path = announcement.find("image_path");
    if (!path || !path->isString() || path->string()->empty()) return {};
    QString base = origin;
    // Without the final slash, resolving would replace the last path segment: "img/a.png" against
    // "/app" gives "/img/a.png", against "/app/" it gives "/app/img/a.png".
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QUrl url = QUrl(base).resolved(QUrl(QString::fromStdString(*path->string())));
    // Checked after resolving, because an absolute image path replaces the origin's scheme and
    // host.
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString text = url.toString(QUrl::FullyEncoded);
    return WebAddress::isHTTPSOrLoopback(text.toStdString()) ? text : QString();
}

} // namespace kovra
