#pragma once
// The agent-name page ("/vantri/agent"): the name the portal shows for the user's agent. Each edit
// asks the portal, 0.8 s after the typing stops, whether the trimmed name is free; an answer counts
// only for the text it was asked for, so a late answer for an older text never enables the
// button. Saving stores the name on the portal, then in the local "vantri_sessions" entry of the
// account the save started for, then opens the portfolio.
//
// Main thread only; the checks and the save run on workers. A save that ends after the wallet was
// locked, the account switched or the page left navigates nowhere.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"

namespace kovra {

class PortalHost;

class VantriNameAgentModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{800};
    static constexpr const char* path = "/vantri/agent";
    static constexpr const char* portfolioPath = "/vantri";
    static constexpr const char* saveFailed = "Failed to save agent name.";
    static constexpr const char* neutralLine = "This name will be used for all Vantri interactions.";
    static constexpr const char* availableLine = "Name is available.";
    static constexpr const char* takenLine = "This name is already taken. Try another.";

    // The name trimmed of white space and line breaks at both ends.
    static QString trimmed(const QString& name);
    // At least two user-perceived characters once trimmed, known to be free, nothing running.
    static bool canSubmit(const QString& name, std::optional<bool> available, bool checking, bool submitting);

    explicit VantriNameAgentModel(PortalHost& host, TimerSource& timers = TimerSource::main(),
                                  QObject* parent = nullptr);

    const QString& name() const { return name_; }
    std::optional<bool> available() const { return available_; }
    bool checking() const { return checking_; }
    bool submitting() const { return submitting_; }
    const QString& error() const { return error_; }
    bool canSubmit() const { return canSubmit(name_, available_, checking_, submitting_); }
    // The status line under the field, by availability.
    QString statusLine() const;

    // The field's text changed: what was known of the last text is forgotten and a check is due.
    void edit(const QString& value);
    // "Initiate Identity".
    void submit();
    // The back arrow: one step back in the history.
    void back();

signals:
    void changed();

private:
    void startCheck(const QString& text);

    PortalHost& host_;
    TimerSource& timers_;
    KeyedTask checkTask_;
    std::unique_ptr<ScheduledTimer> pause_;
    QString name_;
    std::optional<bool> available_;
    bool checking_ = false;
    bool submitting_ = false;
    QString error_;
};

} // namespace kovra
