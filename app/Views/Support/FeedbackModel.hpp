#pragma once
// The feedback survey page ("/vantri-support/feedback"): loads the active cycle of the portal
// wallet with the wallet's earlier answers, keeps the answers and notes as the user edits them,
// checks the required questions and submits. It never signs in: without a client, a wallet or a
// stored portal session for it, the page says so (noSession) and sends nothing.
//
// Main thread only; the load and the submission run on workers. A load is keyed by the active
// public key, so an answer for an account that is no longer active is dropped; a submission's
// result is applied only while the cycle it was built from is still the one shown, and a second
// submit() while one is under way does nothing.
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/FeedbackForm.hpp"

namespace kovra {

class PortalHost;

class FeedbackModel : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, noSession, error, empty };

    static constexpr const char* path = "/vantri-support/feedback";
    static constexpr const char* cancelPath = "/vantri";
    static constexpr const char* connectPath = "/vantri/welcome";
    static constexpr const char* loadFailed = "Failed to load feedback";
    static constexpr const char* submitFailed = "Submit failed";

    explicit FeedbackModel(PortalHost& host, QObject* parent = nullptr);

    // The first load, when the page is shown; later ones follow the active public key.
    void start();
    // Reads the active cycle afresh (Status::loading until the answer comes).
    void load();
    // Checks the answers and sends them; nothing while a submission is under way or no cycle is
    // shown.
    void submit();

    Status status() const { return status_; }
    const std::optional<JsonObject>& cycle() const { return cycle_; }
    const JsonArray& categories() const { return categories_; }
    bool alreadySubmitted() const { return alreadySubmitted_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool submitting() const { return submitting_; }
    bool submittedNow() const { return submittedNow_; }
    const std::optional<QString>& submitError() const { return submitError_; }

    // The answer under a question key, none while unanswered; a write replaces it whole.
    const FeedbackForm::Value* response(const std::string& key) const;
    void setResponse(const std::string& key, FeedbackForm::Value value);
    const FeedbackForm::Responses& responses() const { return responses_; }
    // The note under a category key, "" while none.
    QString note(const std::string& key) const;
    void setNote(const std::string& key, const QString& text);

    // The texts the page shows for the state.
    QString heading() const;
    QString submitLabel() const;
    QString errorPanelMessage() const;

    // "Cancel" and "Connect wallet": only while the wallet is unlocked.
    void cancel();
    void connectWallet();

signals:
    // Anything shown changed: the status, the cycle, the notices, the buttons.
    void changed();
    // Another survey (or none) is shown, with its answers: the form is built anew.
    void surveyChanged();
    // A submission ended, sent or not: its notice is new.
    void submitEnded();
    // An answer or a note changed (the form keeps its widgets; bound inputs refresh).
    void answersChanged();

private:
    struct Loaded;
    void loaded(Loaded result);
    void failedLoad(std::exception_ptr failure);
    void navigate(const char* where);

    PortalHost& host_;
    KeyedTask loadTask_;
    bool started_ = false;
    // Counts the loads: a submission's result is applied only while no later load has begun.
    uint64_t shown_ = 0;
    std::string wallet_; // the wallet the cycle was loaded for

    Status status_ = Status::loading;
    bool alreadySubmitted_ = false;
    JsonArray categories_;
    std::optional<JsonObject> cycle_;
    std::optional<QString> errorMessage_;
    FeedbackForm::Responses responses_;
    FeedbackForm::Notes notes_;
    bool submitting_ = false;
    bool submittedNow_ = false;
    std::optional<QString> submitError_;
};

} // namespace kovra
