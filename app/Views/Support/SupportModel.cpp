/*
 * Holds the state behind the ticket list, the one open ticket and the new-ticket sheet, and
 * signals each change to the view. start() lets the session check finish before the first load.
 * Poll ticks, retries and creations then share loadTickets(), whose answers end in listed(). A
 * successful creation leaves its ticket id in opening_, and the next list answer closes the sheet
 * and opens that ticket.
 */
#include "Views/Support/SupportModel.hpp"

#include "Encoding/Graphemes.hpp"
#include "Vantri/SupportFormat.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortalSession.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

SupportModel::SupportModel(PortalHost& host, TimerSource& timers, QObject* parent)
    : QObject(parent), host_(host), timers_(timers), sessionTask_(this), loadTask_(this)
{
}

void SupportModel::start()
{
    // The poll timer doubles as the started flag, so a second call neither checks the session
    // again nor replaces the timer.
    if (poll_) return;
    poll_ = timers_.every(std::chrono::duration_cast<std::chrono::milliseconds>(SupportFormat::listPoll), [this] {
        // Without the ready_ test a tick could load the list ahead of a slow session check.
        if (ready_ && !loadTask_.isRunning()) loadTickets();
    });
    std::shared_ptr<VantriClient> client = host_.vantri();
    auto proceed = [this] {
        ready_ = true;
        loadTickets();
    };
    // With nothing to check, the load still has to run, because only listed() clears loading_.
    // Without a client this emits changed() before start() returns.
    if (!client || !host_.publicKey()) return proceed();
    // Checks the stored session of the portal session's wallet; drops it when it is stale.
    sessionTask_.run(
        QStringLiteral("support-session"),
        [client, wallet = TicketModel::portalWallet(host_)] {
            if (const auto mine = wallet()) VantriPortalSession::validatedProfile(*client, *mine);
            // A failed check proceeds like a good one; the list load then reports its own error.
            return true;
        },
        [proceed](bool) { proceed(); }, [proceed](std::exception_ptr) { proceed(); });
}

void SupportModel::loadTickets()
{
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!client) {
        // An answer still under way would otherwise fill the list again after it was emptied here.
        loadTask_.cancel();
        return listed({}, {});
    }
    loadTask_.run(
        QStringLiteral("support-list"),
        [client, wallet = TicketModel::portalWallet(host_)] {
            return TicketModel::asWallet(*client, wallet, [](VantriClient& c) { return c.supportTickets(); });
        },
        [this](Json data) { listed(SupportFormat::ticketRecords(data), {}); },
        [this](std::exception_ptr failure) {
            // The by-value parameter copies tickets_ before listed() moves it back, so the last
            // good list survives beside the message.
            listed(tickets_, TicketModel::message(failure, QStringLiteral("Failed to load support tickets.")));
        });
}

void SupportModel::listed(std::vector<Json> tickets, QString error)
{
    tickets_ = std::move(tickets);
    error_ = std::move(error);
    loading_ = false;
    // The outer optional says that a creation waits for this answer, the inner one whether it gave
    // a usable id: 42 closes the sheet and opens ticket 42, an empty id only closes the sheet. A
    // failed reload counts as an answer too.
    if (opening_) {
        // A new ticket without a usable id: the sheet closes onto the list.
        const std::optional<int64_t> id = *opening_;
        opening_.reset();
        // Cleared here as well, since closeSheet() returns early when the sheet is already gone.
        creating_ = false;
        closeSheet();
        if (id) open(*id);
    }
    emit changed();
}

QString SupportModel::countLine() const
{
    return QString::fromStdString(SupportFormat::countLine(tickets_.size()));
}

void SupportModel::openRow(std::size_t index)
{
    if (index >= tickets_.size()) return;
    if (auto id = SupportFormat::ticketId(tickets_[index].find("ticket_id"))) open(*id);
}

void SupportModel::open(int64_t id)
{
    ticket_ = std::make_unique<TicketModel>(host_, id, [this] { loadTickets(); }, timers_);
    ticket_->start();
    emit ticketChanged();
    emit changed();
}

void SupportModel::back()
{
    if (!ticket_) return;
    ticket_.reset();
    emit ticketChanged();
    emit changed();
}

void SupportModel::openSheet()
{
    if (sheetDrafts_) return;
    sheetDrafts_ = std::make_unique<SupportDrafts>([this] { return TicketModel::walletClient(host_); });
    emit sheetChanged();
}

void SupportModel::closeSheet()
{
    // The view answers sheetChanged by dismissing its sheet, which can lead back here; the pointer
    // is empty by then and ends the round.
    if (!sheetDrafts_) return;
    // The sheet's widgets may still be delivering this very click.
    sheetDrafts_.release()->deleteLater();
    creating_ = false;
    emit sheetChanged();
    emit changed();
}

void SupportModel::create(const QString& subject, const QString& description)
{
    SupportDrafts* drafts = sheetDrafts_.get();
    if (!drafts || creating_) return;
    drafts->setError({});
    const std::string title(Graphemes::trimWhitespace(subject.toStdString()));
    const std::string text(Graphemes::trimWhitespace(description.toStdString()));
    if (title.empty() || text.empty()) return drafts->setError(QStringLiteral("Subject and description are required."));
    // The records are copied once, below, so an upload ending later would miss the ticket.
    if (drafts->uploading()) return drafts->setError(QStringLiteral("Please wait for attachments to finish uploading."));
    const QString failed = QStringLiteral("Failed to create the ticket.");
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!client) return drafts->setError(failed);
    // On success this stays set until listed() runs, which keeps a second click from creating the
    // ticket twice during the reload.
    creating_ = true;
    emit changed();
    KeyedTask::once(
        this,
        [client, wallet = TicketModel::portalWallet(host_), title, text, records = drafts->records()] {
            return TicketModel::asWallet(*client, wallet, [&](VantriClient& c) { return c.createSupportTicket(title, text, records); });
        },
        [this, failed](Json data) {
            // Only an answer that is no object counts as failed; an object without a ticket still
            // goes on to the reload.
            if (!data.isObject()) {
                creating_ = false;
                if (sheetDrafts_) sheetDrafts_->setError(failed);
                emit changed();
                return;
            }
            const Json* ticket = data.find("ticket");
            opening_ = SupportFormat::ticketId(ticket && ticket->isObject() ? ticket->find("ticket_id") : nullptr);
            loadTickets();
        },
        [this, failed](std::exception_ptr failure) {
            creating_ = false;
            if (sheetDrafts_) sheetDrafts_->setError(TicketModel::message(failure, failed));
            emit changed();
        });
}

} // namespace kovra
