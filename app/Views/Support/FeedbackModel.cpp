/*
 * Runs the feedback survey's load and submission on workers and holds the state the page draws
 * from. start() triggers the first load, which ends in loaded() or failedLoad(); these set the
 * status and announce the new survey before the general change. Edits go straight into responses_
 * and notes_, and submit() builds its payload from them. The counter shown_ links the two paths:
 * each load raises it, and a submission compares it to see whether its survey is still current.
 */
#include "Views/Support/FeedbackModel.hpp"

#include "Encoding/JS.hpp"
#include "Session/AuthSession.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

// signedIn starts false, so each early return in the worker reads as "no session" without further
// marking.
struct FeedbackModel::Loaded {
    bool signedIn = false;
    std::string wallet;
    Json data;
};

FeedbackModel::FeedbackModel(PortalHost& host, QObject* parent) : QObject(parent), host_(host), loadTask_(this)
{
    // Another account reloads the survey for its own wallet.
    connect(&host_, &PortalHost::publicKeyChanged, this, [this] {
        // Before the page has been shown there is nothing to reload; start() will read the key
        // that is active then.
        if (started_) load();
    });
}

void FeedbackModel::start()
{
    if (started_) return;
    started_ = true;
    load();
}

void FeedbackModel::load()
{
    // Raised before the client check, so a submission under way loses its claim on the page even
    // when this load ends at once.
    ++shown_;
    status_ = Status::loading;
    submitError_.reset();
    submittedNow_ = false;
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!client) {
        // A load already running must not finish later and overwrite the noSession status.
        loadTask_.cancel();
        status_ = Status::noSession;
        emit changed();
        return;
    }
    emit changed();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    // Read here and captured by value, so the worker does not reach into host_ or the model.
    const std::optional<std::string> publicKey = host_.publicKey();
    loadTask_.run(
        QStringLiteral("feedback|") + QString::fromStdString(publicKey.value_or("")),
        [client, portal, publicKey] {
            Loaded out;
            out.wallet = publicKey.value_or("");
            try {
                // The portal session's wallet for the active account.
                if (portal) out.wallet = portal->choose(publicKey).address;
            } catch (const VantriError&) {
                // No portal wallet to choose: the active account's own key is asked about.
            }
            if (out.wallet.empty()) return out;
            // The page only reads the wallet's stored session; the sign-in is the access gate's.
            const auto mine = client->forWallet(out.wallet);
            if (!mine->isAuthenticated()) return out;
            out.signedIn = true;
            out.data = mine->activeFeedback();
            return out;
        },
        [this](Loaded result) { loaded(std::move(result)); },
        [this](std::exception_ptr failure) { failedLoad(failure); });
}

void FeedbackModel::loaded(Loaded result)
{
    if (!result.signedIn) {
        status_ = Status::noSession;
        emit changed();
        return;
    }
    auto active = FeedbackForm::Active::read(result.data);
    // The earlier answers replace whatever responses_ and notes_ held, so a successful reload
    // drops unsent edits.
    auto earlier = FeedbackForm::prefill(&active.previousSubmission);
    wallet_ = std::move(result.wallet);
    responses_ = std::move(earlier.responses);
    notes_ = std::move(earlier.notes);
    alreadySubmitted_ = active.alreadySubmitted;
    categories_ = std::move(active.categories);
    cycle_ = std::move(active.cycle);
    // A signed-in wallet without an active cycle is a normal outcome, shown as empty and not as an
    // error.
    status_ = cycle_ ? Status::ready : Status::empty;
    // The form is rebuilt first, so the panel that changed() brings up already holds the new
    // questions.
    emit surveyChanged();
    emit changed();
}

void FeedbackModel::failedLoad(std::exception_ptr failure)
{
    std::optional<int> httpStatus;
    QString message = QString::fromLatin1(loadFailed);
    try {
        // Rethrowing is the way to get at the exception's type; anything but a VantriError keeps
        // the generic message and no HTTP status.
        std::rethrow_exception(failure);
    } catch (const VantriError& error) {
        httpStatus = error.status();
        message = QString::fromStdString(error.message());
    } catch (...) {
    }
    // The answers typed so far stay; only the survey goes.
    categories_.clear();
    cycle_.reset();
    alreadySubmitted_ = false;
    emit surveyChanged();
    // Only the portal's refusal of the session is a sign-in matter; a message that merely holds
    // "401" (an amount, an id) is an error like any other.
    if (httpStatus == 401 || httpStatus == 403) {
        errorMessage_.reset();
        status_ = Status::noSession;
    } else {
        errorMessage_ = message;
        status_ = Status::error;
    }
    emit changed();
}

void FeedbackModel::submit()
{
    // The cycle is also missing after a failed load, so nothing can be sent from the error panel.
    if (!cycle_ || submitting_) return;
    submitError_.reset();
    JsonObject body;
    try {
        const Json* id = cycle_->find("cycle_id");
        // Throws Failure when the answers do not pass its checks; that ends the submission before
        // submitting_ is set, so the button stays usable.
        body = FeedbackForm::payload(categories_, id ? *id : Json(), notes_, responses_);
    } catch (const FeedbackForm::Failure& failure) {
        submitError_ = QString::fromStdString(failure.what());
        emit changed();
        emit submitEnded();
        return;
    }
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!client) {
        submitError_ = QString::fromLatin1(submitFailed);
        emit changed();
        emit submitEnded();
        return;
    }
    submitting_ = true;
    emit changed();
    // Remembers which load this submission belongs to. If it starts at 3 and an account change
    // raises shown_ to 4, the result no longer matches and its notices are not shown.
    const uint64_t shown = shown_;
    auto finish = [this, shown](std::optional<QString> error) {
        // Cleared for an outdated result too, otherwise the submit button would stay disabled on
        // the new survey.
        submitting_ = false;
        // A later load has replaced the cycle this submission was for: its result is not this
        // page's to show.
        if (shown != shown_) {
        } else if (error) {
            submitError_ = std::move(error);
        } else {
            submittedNow_ = true;
            alreadySubmitted_ = true;
        }
        emit changed();
        if (shown == shown_) emit submitEnded();
    };
    // Sends to wallet_, the wallet the cycle was loaded for, even if the active account changes
    // meanwhile. The body and wallet are captured by value, so edits made while sending do not
    // alter what goes out.
    KeyedTask::once(
        this,
        [client, wallet = wallet_, body = std::move(body)] {
            return client->forWallet(wallet)->submitFeedback(body);
        },
        [finish](Json) { finish(std::nullopt); },
        [finish](std::exception_ptr failure) {
            QString message = QString::fromLatin1(submitFailed);
            try {
                std::rethrow_exception(failure);
            } catch (const VantriError& error) {
                message = QString::fromStdString(error.message());
            } catch (...) {
            }
            finish(message);
        });
}

// Points into responses_, so the result must not be held across a load, which replaces the whole
// collection.
const FeedbackForm::Value* FeedbackModel::response(const std::string& key) const
{
    auto found = responses_.find(key);
    return found == responses_.end() ? nullptr : &found->second;
}

void FeedbackModel::setResponse(const std::string& key, FeedbackForm::Value value)
{
    // Creates the entry on the first answer and overwrites it afterwards.
    responses_[key] = std::move(value);
    emit answersChanged();
}

QString FeedbackModel::note(const std::string& key) const
{
    auto found = notes_.find(key);
    return found == notes_.end() ? QString() : QString::fromStdString(found->second);
}

void FeedbackModel::setNote(const std::string& key, const QString& text)
{
    notes_[key] = text.toStdString();
    emit answersChanged();
}

QString FeedbackModel::heading() const
{
    if (!cycle_) return {};
    const Json* title = cycle_->find("title");
    return QString::fromStdString(title && !title->isNull() ? JS::string(title) : std::string());
}

QString FeedbackModel::submitLabel() const
{
    // The running state wins over the earlier-submission wording, so a re-submission also reads
    // "Submitting…".
    if (submitting_) return QStringLiteral("Submitting…");
    return alreadySubmitted_ ? QStringLiteral("Update feedback") : QStringLiteral("Submit feedback");
}

QString FeedbackModel::errorPanelMessage() const
{
    return errorMessage_.value_or(QStringLiteral("Failed to load feedback."));
}

void FeedbackModel::navigate(const char* where)
{
    // Shared by cancel() and connectWallet(), so neither leaves the page while the wallet is
    // locked.
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(QString::fromLatin1(where));
}

void FeedbackModel::cancel()
{
    navigate(cancelPath);
}

void FeedbackModel::connectWallet()
{
    navigate(connectPath);
}

} // namespace kovra
