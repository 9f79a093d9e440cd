#include "Views/Onboarding/StorageUnavailableModel.hpp"

#include "Views/Onboarding/AuthHost.hpp"
#include "App/KeyedTask.hpp"

namespace kovra {

StorageUnavailableModel::StorageUnavailableModel(AuthHost& host, QObject* parent) : QObject(parent), host_(host)
{
    connect(&host_, &AuthHost::stateChanged, this, &StorageUnavailableModel::changed);
    // An attempt to open the storage again has ended, one way or the other.
    connect(&host_, &AuthHost::storageChanged, this, [this] {
        retrying_ = false;
        emit changed();
    });
}

QString StorageUnavailableModel::title() const
{
    return QStringLiteral("Wallet storage unavailable");
}

QString StorageUnavailableModel::message() const
{
    if (!host_.session())
        return QStringLiteral("Kovra could not open its secure storage in the system keyring, so no wallet can be "
                              "opened or created. Make sure a keyring such as GNOME Keyring is running and "
                              "unlocked (answer its password prompt if it shows one), then ")
            + (host_.retryStorage ? QStringLiteral("try again.") : QStringLiteral("restart Kovra."));
    return QStringLiteral("Kovra could not read the wallet stored on this computer. Nothing has been changed. If "
                          "your keyring is locked, unlock it (or start it), then try again.");
}

QString StorageUnavailableModel::detail() const
{
    auto problem = host_.storageProblem();
    if (!problem || problem->empty()) return {};
    return QStringLiteral("Details: ") + QString::fromStdString(*problem);
}

QString StorageUnavailableModel::buttonTitle() const
{
    if (retrying_) return QStringLiteral("Checking...");
    return host_.session() || host_.retryStorage ? QStringLiteral("Try Again") : QStringLiteral("Restart Kovra");
}

bool StorageUnavailableModel::canRetry() const
{
    return host_.session() || host_.retryStorage || host_.restartApplication;
}

void StorageUnavailableModel::retry()
{
    if (!buttonEnabled()) return;
    auto session = host_.sharedSession();
    if (!session && host_.retryStorage) {
        retrying_ = true;
        emit changed();
        host_.retryStorage();
        return;
    }
    if (!session) {
        host_.restartApplication();
        return;
    }
    retrying_ = true;
    emit changed();
    // The keyring may ask the user to unlock it: the window keeps drawing meanwhile. The new state
    // reaches the host through the session's hook.
    KeyedTask::once(
        this, [session] {
            session->load();
            return true;
        },
        [this](bool) {
            retrying_ = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            retrying_ = false;
            emit changed();
        });
}

} // namespace kovra
