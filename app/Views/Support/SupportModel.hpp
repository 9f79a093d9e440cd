#pragma once
// The support page ("/vantri-support/support"): the wallet's tickets, reloaded every 30 seconds;
// the new-ticket sheet and the creation that opens the new ticket; one open ticket at a time in
// place of the list. It only checks the stored portal session (the sign-in is the access gate's).
//
// Main thread only; the portal calls run on workers. A poll tick starts nothing while a list load
// runs, and a newer load drops the answer of an older one.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"
#include "Views/Support/SupportDrafts.hpp"
#include "Views/Support/TicketModel.hpp"

namespace kovra {

class PortalHost;

class SupportModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* path = "/vantri-support/support";

    explicit SupportModel(PortalHost& host, TimerSource& timers = TimerSource::main(), QObject* parent = nullptr);

    // The session check, the first load and the poll; once.
    void start();
    // "Try again", and after a ticket changed.
    void loadTickets();

    // The body: loading until the first load ends, then the open ticket or the list.
    bool showsLoading() const { return !ready_ || loading_; }
    const std::vector<Json>& tickets() const { return tickets_; }
    const QString& error() const { return error_; }
    QString countLine() const;

    // The open ticket's page, none while the list shows.
    TicketModel* ticket() const { return ticket_.get(); }
    // A row's ticket; a row without a usable id opens nothing.
    void openRow(std::size_t index);
    void open(int64_t id);
    void back();

    // The new-ticket sheet, with its own drafts, afresh at each opening.
    bool sheetOpen() const { return sheetDrafts_ != nullptr; }
    void openSheet();
    void closeSheet();
    SupportDrafts* sheetDrafts() const { return sheetDrafts_.get(); }
    bool creating() const { return creating_; }
    // Checks the sheet's input and creates the ticket (the sheet's message line says why not).
    void create(const QString& subject, const QString& description);

signals:
    void changed();
    // Another ticket opened or the list came back.
    void ticketChanged();
    // The sheet opened or closed.
    void sheetChanged();

private:
    void listed(std::vector<Json> tickets, QString error);

    PortalHost& host_;
    TimerSource& timers_;
    std::unique_ptr<ScheduledTimer> poll_;
    KeyedTask sessionTask_;
    KeyedTask loadTask_;
    bool ready_ = false;
    bool loading_ = true;
    std::vector<Json> tickets_;
    QString error_;
    std::unique_ptr<TicketModel> ticket_;
    std::unique_ptr<SupportDrafts> sheetDrafts_;
    bool creating_ = false;
    // The created ticket that opens once the list holds it.
    std::optional<std::optional<int64_t>> opening_;
};

} // namespace kovra
