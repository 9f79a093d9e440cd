/*
 * Checks a portal agent name while it is typed and saves it on request. Each edit() drops the
 * earlier check and starts a pause, after which startCheck() asks the portal on a worker; the
 * answer sets available_, which submit() requires. A save goes to the portal first and to the
 * local sessions after, then leaves for the portfolio page. Workers get copies of what they need
 * and do not touch the host.
 */
#include "Views/Portal/VantriNameAgentModel.hpp"

#include "Base/Error.hpp"
#include "Base/UserSentence.hpp"
#include "Encoding/Graphemes.hpp"
#include "Session/AuthSession.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

namespace {

// The answer of a check, with the text it was asked for.
struct Answer {
    // Kept trimmed, as it is compared with the trimmed field when the answer arrives.
    QString text;
    std::optional<bool> available;
};

// A portal save that failed without the portal's own words.
class PortalSaveFailed : public Error {
public:
    PortalSaveFailed() : Error(VantriNameAgentModel::saveFailed) {}
};

} // namespace

QString VantriNameAgentModel::trimmed(const QString& name)
{
    const std::string text = name.toStdString();
    return QString::fromStdString(std::string(Graphemes::trimWhitespace(text)));
}

bool VantriNameAgentModel::canSubmit(const QString& name, std::optional<bool> available, bool checking, bool submitting)
{
    // An unknown availability is not true, so it blocks as well. Length counts graphemes after
    // trimming: " Al " passes with 2, " A " does not.
    return available == true && !checking && !submitting && Graphemes::count(trimmed(name).toStdString()) >= 2;
}

VantriNameAgentModel::VantriNameAgentModel(PortalHost& host, TimerSource& timers, QObject* parent)
    : QObject(parent), host_(host), timers_(timers), checkTask_(this)
{
}

QString VantriNameAgentModel::statusLine() const
{
    if (!available_) return QString::fromLatin1(neutralLine);
    return QString::fromLatin1(*available_ ? availableLine : takenLine);
}

void VantriNameAgentModel::edit(const QString& value)
{
    name_ = value;
    // The old verdict belongs to the old text; left in place, it would let submit() save a name
    // nobody has checked.
    available_.reset();
    error_.clear();
    // The check of the earlier text, waiting or asking, no longer counts.
    pause_.reset();
    checkTask_.cancel();
    checking_ = false;
    pause_ = timers_.after(debounce, [this, value] { startCheck(value); });
    emit changed();
}

void VantriNameAgentModel::startCheck(const QString& value)
{
    pause_.reset();
    const QString text = trimmed(value);
    // Too short to ask about: the state goes back to neutral, neither available nor taken.
    if (Graphemes::count(text.toStdString()) < 2) {
        available_.reset();
        checking_ = false;
        emit changed();
        return;
    }
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!client) {
        available_.reset();
        checking_ = false;
        emit changed();
        return;
    }
    checking_ = true;
    emit changed();
    // Shared by success and failure. A failed check settles with no verdict, which shows the
    // neutral line instead of calling the name taken.
    auto settle = [this](const Answer& answer) {
        // Only an answer for the text now in the field counts.
        if (answer.text != trimmed(name_)) return;
        available_ = answer.available;
        checking_ = false;
        emit changed();
    };
    checkTask_.run(
        QStringLiteral("agent-name|") + text,
        [client, text, portalWallet = host_.portalWallet()] {
            const Json data = client->forWallet(portalWallet())->checkAgentName(text.toStdString());
            const Json* available = data.isObject() ? data.find("available") : nullptr;
            Answer answer{text, std::nullopt};
            // An answer without the field leaves the verdict unset, like a failed check.
            if (available) answer.available = available->boolean();
            return answer;
        },
        settle, [settle, text](std::exception_ptr) { settle(Answer{text, std::nullopt}); });
}

void VantriNameAgentModel::submit()
{
    const QString text = trimmed(name_);
    // Guards the call itself, whatever the button allowed; submitting_ keeps a second press from
    // sending the name twice.
    if (text.isEmpty() || available_ != true || submitting_) return;
    submitting_ = true;
    error_.clear();
    emit changed();
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<AppStoreVantriSessions> sessions = host_.portalSessions();
    // The local entry is the one of the account the save started for, whatever is active later.
    const std::optional<std::string> publicKey = host_.publicKey();
    KeyedTask::once(
        this,
        [client, sessions, publicKey, name = text.toStdString(), portalWallet = host_.portalWallet()] {
            // Without a client the name is saved locally only.
            if (client) {
                try {
                    client->forWallet(portalWallet())->updateAgentName(name);
                } catch (const VantriError&) {
                    // Passed on unchanged, so that the user reads the portal's own words; other
                    // failures become the general save sentence below.
                    throw;
                } catch (const VantriSessionError&) {
                    throw; // the saved sessions cannot be read: nothing was sent, and it says so
                } catch (...) {
                    throw PortalSaveFailed();
                }
            }
            // Reached only when the portal took the name or there is no client, so a refused name
            // is not stored locally.
            if (publicKey && sessions) sessions->setAgentName(name, *publicKey);
            return true;
        },
        [this, publicKey](bool) {
            submitting_ = false;
            emit changed();
            // The user may have locked, moved on or switched account during the save; then the
            // route is left alone. Otherwise the portfolio replaces this page in the history, so
            // going back does not return to the form.
            if (host_.state() == AuthSession::State::unlocked && host_.basePath() == QLatin1String(path) &&
                host_.publicKey() == publicKey)
                host_.go(QString::fromLatin1(portfolioPath), true);
        },
        [this](std::exception_ptr failure) {
            // The portal's words, or the local store's sentence.
            error_ = QString::fromStdString(userSentence(failure, saveFailed));
            submitting_ = false;
            emit changed();
        });
}

void VantriNameAgentModel::back()
{
    host_.back();
}

} // namespace kovra
