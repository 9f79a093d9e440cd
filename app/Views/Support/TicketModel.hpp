#pragma once
// One support ticket's page: its conversation, loaded when shown and every 10 seconds; the reply
// with its attachments; closing; the rating of a closed ticket. A successful reply, close or
// rating calls `updated` (the support page reloads its list).
//
// Main thread only; the portal calls run on workers. A poll tick starts nothing while a load
// runs; a write's answer outdates a load that was under way, whose answer is then dropped. The
// model goes with its page, and answers for it go with it.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/SupportFormat.hpp"
#include "Vantri/VantriClient.hpp"
#include "Views/Support/SupportDrafts.hpp"

namespace kovra {

class PortalHost;

class TicketModel : public QObject {
    Q_OBJECT
public:
    TicketModel(PortalHost& host, int64_t ticketId, std::function<void()> updated, TimerSource& timers = TimerSource::main(),
                QObject* parent = nullptr);

    // The first load and the 10-second poll.
    void start();
    void load();

    int64_t ticketId() const { return ticketId_; }
    bool loading() const { return loading_; }
    // What the page shows instead of the conversation: a failure, or "Ticket not found." without
    // a detail; "" while the conversation shows.
    QString problem() const;
    const std::optional<SupportFormat::Detail>& detail() const { return shown_; }
    // Counts the details received: the conversation is built anew only when it changes.
    uint64_t revision() const { return revision_; }

    // The reply.
    const QString& body() const { return body_; }
    void setBody(const QString& text) { body_ = text; }
    SupportDrafts& drafts() { return drafts_; }
    const QString& composerError() const { return drafts_.error(); }
    bool sending() const { return sending_; }
    bool canSend() const { return !sending_ && !drafts_.uploading(); }
    void send();
    // Closes the ticket (the page asked first).
    void close();

    // The feedback card.
    int rating() const { return rating_; }
    void setRating(int stars);
    const QString& note() const { return note_; }
    void setNote(const QString& text) { note_ = text; }
    bool savingFeedback() const { return savingFeedback_; }
    bool canRate() const { return !savingFeedback_ && rating_ >= 1; }
    void rate();

    // A failure in the user's words: a portal message, trimmed, else the fallback.
    static QString message(std::exception_ptr failure, const QString& fallback);

    // The page's wallet: the portal session's for the active account, asked on a worker; none
    // without a portal session or an account it can choose (the requests then name none).
    using WalletSource = std::function<std::optional<std::string>()>;
    static WalletSource portalWallet(const PortalHost& host);
    // Runs a portal call (on a worker) as a request of the page's wallet; without one, of none.
    template <typename Call>
    static auto asWallet(VantriClient& client, const WalletSource& wallet, Call call)
    {
        const auto mine = wallet();
        if (!mine) return call(client);
        return call(*client.forWallet(*mine));
    }
    // The portal client for the requests of the wallet the portal session has chosen, answered
    // at once; the plain client before a choice, none without a client.
    static std::shared_ptr<VantriClient> walletClient(const PortalHost& host);

signals:
    void changed();

private:
    void setDetail(std::optional<Json> detail);
    void replaceTicket(const Json& answer);
    template <typename Work, typename Done>
    void write(Work work, Done done, QString fallback, bool* busy);

    PortalHost& host_;
    int64_t ticketId_;
    std::function<void()> updated_;
    TimerSource& timers_;
    std::unique_ptr<ScheduledTimer> poll_;
    KeyedTask loadTask_;
    SupportDrafts drafts_;

    std::optional<Json> detail_;
    std::optional<SupportFormat::Detail> shown_;
    uint64_t revision_ = 0;
    bool loading_ = true;
    QString error_;
    QString body_;
    bool sending_ = false;
    bool closing_ = false;
    int rating_ = 0;
    QString note_;
    bool savingFeedback_ = false;
};

} // namespace kovra
