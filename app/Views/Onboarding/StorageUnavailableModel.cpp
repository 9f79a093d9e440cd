/*
 * Turns the host's storage state into the texts and buttons of the storage problem screen, and
 * runs its two ways out. retry() loads through the session if there is one, otherwise has the host
 * open the storage again, and otherwise restarts the application. Starting over goes through
 * askToStartOver() and startOver(), which moves the files aside and then uses the host's retry as
 * well. The flags retrying_, confirming_ and startingOver_ track work in progress, and changed
 * tells the view to read everything again.
 */
#include "Views/Onboarding/StorageUnavailableModel.hpp"

#include "App/KeyedTask.hpp"
#include "Base/UserSentence.hpp"
#include "Views/Onboarding/AuthHost.hpp"

namespace kovra {

StorageUnavailableModel::StorageUnavailableModel(AuthHost& host, QObject* parent) : QObject(parent), host_(host)
{
    connect(&host_, &AuthHost::stateChanged, this, &StorageUnavailableModel::changed);
    // An attempt to open the storage again has ended, one way or the other.
    connect(&host_, &AuthHost::storageChanged, this, [this] {
        retrying_ = false;
        // If the new attempt found the keys, the question about starting over has lost its ground
        // and is withdrawn.
        if (!canStartOver()) confirming_ = false;
        emit changed();
    });
}

QString StorageUnavailableModel::title() const
{
    if (host_.keysMissing()) return QStringLiteral("Wallet keys not in this keyring");
    return QStringLiteral("Wallet storage unavailable");
}

QString StorageUnavailableModel::message() const
{
    if (host_.keysMissing())
        return QStringLiteral("The system keyring does not hold the keys of the wallet stored on this computer, so "
                              "Kovra cannot open it, and it has changed nothing. This happens when the keyring was "
                              "reset or replaced, or a home folder was restored without it. Restore the keyring that "
                              "held the wallet's keys, then try again.");
    // The last words depend on retryStorage in the same way as buttonTitle() does, so the advice
    // and the button agree: "try again" with it, "restart" without.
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
    // A problem that is absent or empty gives an empty string, so the bare "Details: " prefix is
    // not shown. With missing keys the message already explains the cause.
    if (host_.keysMissing() || !problem || problem->empty()) return {};
    return QStringLiteral("Details: ") + QString::fromStdString(*problem);
}

QString StorageUnavailableModel::buttonTitle() const
{
    if (retrying_) return QStringLiteral("Checking...");
    return host_.session() || host_.retryStorage ? QStringLiteral("Try Again") : QStringLiteral("Restart Kovra");
}

// One condition for each branch of retry(). An empty std::function counts as false, so a host that
// offers none of the three has nothing to retry with.
bool StorageUnavailableModel::canRetry() const
{
    return host_.session() || host_.retryStorage || host_.restartApplication;
}

void StorageUnavailableModel::retry()
{
    if (!buttonEnabled()) return;
    // Kept by value because the task below copies it and uses it after this method has returned.
    auto session = host_.sharedSession();
    if (!session && host_.retryStorage) {
        // Set before the call, since the host may emit storageChanged before retryStorage()
        // returns. That handler lowers the flag, so nothing here does.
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
            // Success and failure both lower the flag, so the button does not stay on
            // "Checking..." whichever way the load ends.
            retrying_ = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            retrying_ = false;
            emit changed();
        });
}

bool StorageUnavailableModel::canStartOver() const
{
    // Offered only when the keys are missing, not for a wallet that merely could not be read. Both
    // host functions are needed, as moving the files is followed by opening the storage again.
    return host_.keysMissing() && host_.moveStoredFilesAside && host_.retryStorage;
}

QString StorageUnavailableModel::confirmationTitle() const
{
    return QStringLiteral("Start over without this wallet?");
}

QString StorageUnavailableModel::confirmationMessage() const
{
    return QStringLiteral("Kovra will move the wallet's files on this computer into a new folder beside them, where "
                          "they stay (nothing is deleted), and start with no wallet. You can then import your "
                          "wallet with its recovery phrase, or create a new one. Without its recovery phrase or "
                          "the keyring that held its keys, the old wallet cannot be opened again.");
}

QString StorageUnavailableModel::confirmTitle() const
{
    return startingOver_ ? QStringLiteral("Moving Files...") : QStringLiteral("Move Files and Start Over");
}

void StorageUnavailableModel::askToStartOver()
{
    if (!canStartOver() || confirming_ || retrying_) return;
    confirming_ = true;
    emit changed();
}

void StorageUnavailableModel::cancelStartOver()
{
    // Once the move has begun it can no longer be cancelled, and the confirmation stays up until
    // it ends.
    if (!confirming_ || startingOver_) return;
    confirming_ = false;
    emit changed();
}

void StorageUnavailableModel::startOver()
{
    // canStartOver() is asked again because the host's state may have changed while the question
    // was on screen.
    if (!confirming_ || startingOver_ || !canStartOver()) return;
    startingOver_ = true;
    emit changed();
    // Takes both outcomes of the move. A failure shows an alert and stops there; a path shows
    // where the files went and then retries. With neither, there is no alert, but the storage is
    // still opened again.
    auto finish = [this](const std::optional<std::filesystem::path>& aside, const std::optional<std::string>& failure) {
        startingOver_ = false;
        confirming_ = false;
        if (failure) {
            host_.showAlert(QStringLiteral("Files Not Moved"),
                            QStringLiteral("Kovra could not move the wallet's files aside, so nothing was changed: ")
                                + QString::fromStdString(*failure));
            emit changed();
            return;
        }
        if (aside)
            host_.showAlert(QStringLiteral("Old Wallet Files Moved"),
                            QStringLiteral("The old wallet's files are now in ") + QString::fromStdString(aside->string())
                                + QStringLiteral(". Nothing was deleted."));
        retrying_ = true;
        emit changed();
        host_.retryStorage();
    };
    KeyedTask::once(
        this, [move = host_.moveStoredFilesAside] { return move(); },
        [finish](std::optional<std::filesystem::path> aside) { finish(aside, std::nullopt); },
        [finish](std::exception_ptr error) {
            finish(std::nullopt, userSentence(error, "The files could not be moved."));
        });
}

} // namespace kovra
