/*
 * Sends the exit of one position and, when it succeeds, moves the user to the positions list.
 * exit() marks the model busy and notes the page and account, the task makes the client call, and
 * both its callbacks, like the early failure, end in finished(). That method frees the model for
 * another try and either keeps the error or navigates.
 */
#include "Views/Positions/ExitPositionModel.hpp"

#include "App/KeyedTask.hpp"
#include "Base/Error.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriService.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Positions/PositionTexts.hpp"

namespace kovra {

ExitPositionModel::ExitPositionModel(PortalHost& host, QString id, QObject* parent)
    : QObject(parent), host_(host), id_(std::move(id))
{
}

QString ExitPositionModel::title() const { return QStringLiteral("Close Position #") + id_; }

void ExitPositionModel::exit()
{
    if (submitting_) return;
    submitting_ = true;
    error_.clear();
    emit changed();
    auto client = host_.vantri();
    auto id = PositionTexts::canonicalId(id_);
    // Without a client or a numeric id nothing can be sent: that is a failure, not an exit.
    if (!client || !id) {
        finished(QString::fromLatin1(failedText), {}, {});
        return;
    }
    const QString startedOn = host_.basePath();
    const std::optional<std::string> startedFor = host_.publicKey();
    auto service = host_.vantriService();
    KeyedTask::once(
        this,
        [client, service, number = *id, portalWallet = host_.portalWallet()] {
            // A throw here skips the clearing below, so the kept lists stay when the exit failed.
            client->forWallet(portalWallet())->exitPosition(number);
            // The lists the service keeps would still show the position as active.
            if (service) service->clear();
            return true;
        },
        [this, startedOn, startedFor](bool) { finished(std::nullopt, startedOn, startedFor); },
        [this](std::exception_ptr error) {
            // The fixed text stands unless the error is a VantriError, whose own message is shown
            // instead.
            QString text = QString::fromLatin1(failedText);
            try {
                std::rethrow_exception(error);
            } catch (const VantriError& e) {
                text = QString::fromStdString(e.what());
            } catch (...) {
            }
            finished(text, {}, {});
        });
}

void ExitPositionModel::finished(const std::optional<QString>& failure, const QString& startedOn,
                                 const std::optional<std::string>& startedFor)
{
    submitting_ = false;
    if (failure) {
        error_ = *failure;
        emit changed();
        return;
    }
    emit changed();
    // Navigates only if the session is unlocked and both page and account are those noted at the
    // start: a user who has since opened another page or switched account is not pulled away.
    if (host_.state() == AuthSession::State::unlocked && host_.basePath() == startedOn &&
        host_.publicKey() == startedFor)
        host_.go(QString::fromLatin1(PositionTexts::positionsPath), true);
}

void ExitPositionModel::back() { host_.back(); }

} // namespace kovra
