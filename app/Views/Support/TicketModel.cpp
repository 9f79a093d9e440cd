/*
 * Holds a ticket twice, as the JSON received and as the parsed form the page reads, and turns the
 * page's actions into portal calls. load() fetches the whole detail; send(), close() and rate() go
 * through write(), which sets a busy flag, runs the call and applies its answer. Both paths end in
 * setDetail() or an error text, followed by changed(). An error takes precedence over a detail
 * that is still held.
 */
#include "Views/Support/TicketModel.hpp"

#include "Encoding/Graphemes.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {
namespace {

std::string trimmed(const QString& text)
{
    return std::string(Graphemes::trimWhitespace(text.toStdString()));
}

} // namespace

TicketModel::TicketModel(PortalHost& host, int64_t ticketId, std::function<void()> updated, TimerSource& timers,
                         QObject* parent)
    : QObject(parent), host_(host), ticketId_(ticketId), updated_(std::move(updated)), timers_(timers), loadTask_(this),
      drafts_([&host] { return walletClient(host); })
{
    // Passes on changes in the drafts, such as an upload ending, so the page updates the send
    // button and the error line.
    connect(&drafts_, &SupportDrafts::changed, this, &TicketModel::changed);
}

void TicketModel::start()
{
    // A second call does nothing, so a page cannot end up with two polls.
    if (poll_) return;
    load();
    poll_ = timers_.every(std::chrono::duration_cast<std::chrono::milliseconds>(SupportFormat::detailPoll), [this] {
        if (!loadTask_.isRunning()) load();
    });
}

void TicketModel::load()
{
    std::shared_ptr<VantriClient> client = host_.vantri();
    // Without a client, a load still running is cancelled so that its answer cannot return later.
    // With no error and no detail, the page then says the ticket was not found.
    if (!client) {
        loadTask_.cancel();
        error_.clear();
        loading_ = false;
        setDetail(std::nullopt);
        return;
    }
    const int64_t id = ticketId_;
    // The worker's function holds copies of the client, the wallet source and the id and does not
    // touch the model; only the callbacks below do.
    loadTask_.run(
        QStringLiteral("ticket|%1").arg(id),
        [client, wallet = portalWallet(host_), id] { return asWallet(*client, wallet, [id](VantriClient& c) { return c.supportTicket(id); }); },
        [this](Json data) {
            error_.clear();
            loading_ = false;
            // An answer that is not a JSON object counts as no ticket.
            setDetail(data.isObject() ? std::optional<Json>(std::move(data)) : std::nullopt);
        },
        [this](std::exception_ptr failure) {
            // The detail already held is kept, but problem() reports the error first. The next
            // successful load clears it and the conversation returns.
            error_ = message(failure, QStringLiteral("Failed to load ticket details."));
            loading_ = false;
            emit changed();
        });
}

TicketModel::WalletSource TicketModel::portalWallet(const PortalHost& host)
{
    if (!host.portal()) return [] { return std::optional<std::string>(); };
    return [wallet = host.portalWallet()]() -> std::optional<std::string> {
        try {
            return wallet();
        } catch (const VantriError& error) {
            // A locked wallet, or none that can sign in: the request goes without a session.
            if (error.status() == 0) return std::nullopt;
            // Only status 0 means going on without a session; other failures reach the caller and
            // become its error.
            throw;
        }
    };
}

std::shared_ptr<VantriClient> TicketModel::walletClient(const PortalHost& host)
{
    std::shared_ptr<VantriClient> client = host.vantri();
    std::shared_ptr<VantriPortal> portal = host.portal();
    const std::optional<std::string> wallet = portal ? portal->wallet() : std::nullopt;
    if (!client || !wallet) return client;
    return client->forWallet(*wallet);
}

// Also answers "Ticket not found." before the first load has finished, which is why the page
// checks loading() first.
QString TicketModel::problem() const
{
    if (!error_.isEmpty()) return error_;
    if (!shown_) return QStringLiteral("Ticket not found.");
    return {};
}

// Changes the JSON, the parsed form and the revision together before changed(), so a listener
// never sees them disagree. The revision grows even if the content is the same, so each successful
// poll rebuilds the conversation.
void TicketModel::setDetail(std::optional<Json> detail)
{
    detail_ = std::move(detail);
    ++revision_;
    if (detail_) shown_ = SupportFormat::detail(*detail_);
    else shown_.reset();
    emit changed();
}

// Swaps only the "ticket" entry in a copy of the held detail, keeping its messages. Without a held
// detail, or without a ticket in the answer, nothing changes.
void TicketModel::replaceTicket(const Json& answer)
{
    const Json* ticket = answer.isObject() ? answer.find("ticket") : nullptr;
    if (!detail_ || !ticket) return;
    Json next = *detail_;
    next.set("ticket", *ticket);
    setDetail(std::move(next));
}

// Shared path for the writes. work runs on a worker; done runs with the answer before the error
// and the busy flag are cleared. busy, when given, points at a flag of this model.
template <typename Work, typename Done>
void TicketModel::write(Work work, Done done, QString fallback, bool* busy)
{
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!client) {
        error_ = fallback;
        emit changed();
        return;
    }
    if (busy) *busy = true;
    emit changed();
    KeyedTask::once(
        this, [client, wallet = portalWallet(host_), work] { return asWallet(*client, wallet, work); },
        [this, done, busy](Json answer) {
            // A load that began before this answer would bring back what it replaced.
            loadTask_.cancel();
            done(answer);
            error_.clear();
            if (busy) *busy = false;
            // done() may already have emitted changed() through setDetail() while the flag was
            // still set; this one shows the final state.
            emit changed();
            if (updated_) updated_();
        },
        [this, fallback, busy](std::exception_ptr failure) {
            error_ = message(failure, fallback);
            if (busy) *busy = false;
            emit changed();
        });
}

void TicketModel::send()
{
    drafts_.setError({});
    if (drafts_.uploading()) return drafts_.setError(QStringLiteral("Please wait for attachments to finish uploading."));
    if (sending_) return;
    // Takes a copy of the attachments for the request. Text or files are enough on their own: a
    // body of spaces with one file goes out as empty text with one record.
    const JsonArray records = drafts_.records();
    const std::string text = trimmed(body_);
    if (text.empty() && records.empty()) return drafts_.setError(QStringLiteral("Write a message or attach at least one file."));
    const int64_t id = ticketId_;
    write([id, text, records](VantriClient& c) { return c.addSupportMessage(id, text, records); },
          [this](const Json& answer) {
              setDetail(answer.isObject() ? std::optional<Json>(answer) : std::nullopt);
              // The body and drafts are cleared only on success, so a failed send leaves them
              // ready for another try.
              body_.clear();
              drafts_.clear();
          },
          QStringLiteral("Failed to send the message."), &sending_);
}

void TicketModel::close()
{
    const int64_t id = ticketId_;
    write([id](VantriClient& c) { return c.closeSupportTicket(id); }, [this](const Json& answer) { replaceTicket(answer); },
          QStringLiteral("Failed to close the ticket."), &closing_);
}

void TicketModel::setRating(int stars)
{
    if (stars < 1 || stars > 5 || stars == rating_) return;
    rating_ = stars;
    emit changed();
}

void TicketModel::rate()
{
    if (!canRate()) return;
    const int64_t id = ticketId_;
    const int64_t stars = rating_;
    const std::string text = trimmed(note_);
    // A note of only whitespace is sent as no note, not as an empty string.
    const std::optional<std::string> note = text.empty() ? std::nullopt : std::optional(text);
    write([id, stars, note](VantriClient& c) { return c.rateSupportTicket(id, stars, note); },
          [this](const Json& answer) { replaceTicket(answer); }, QStringLiteral("Failed to save feedback."), &savingFeedback_);
}

// Rethrows the stored exception to learn its type. An empty portal message, another kind of
// exception or a null pointer all lead to the fallback.
QString TicketModel::message(std::exception_ptr failure, const QString& fallback)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const VantriError& error) {
        const std::string text(Graphemes::trimWhitespace(error.message()));
        if (!text.empty()) return QString::fromStdString(text);
    } catch (...) {
    }
    return fallback;
}

} // namespace kovra
