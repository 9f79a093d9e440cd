/*
 * Runs sign-up as a small state machine: enter() swaps one step model for the next, and the
 * callbacks given to those models lead back into enter(), continueWithPassword() or finish(). The
 * password is saved before a phrase is generated or typed, and the wallet is stored last, by
 * finish() or, in sync mode, by syncImport(). Both stages ask cannotStore() first, because the
 * host's session may not exist yet. Failures become alerts, except on the password step of the
 * other two modes, where they are thrown to the caller.
 */
#include "Views/Onboarding/SignUpFlowModel.hpp"

#include <exception>

#include "Base/Error.hpp"
#include "Keys/Mnemonic.hpp"
#include "Views/Onboarding/CreatePasswordModel.hpp"
#include "Views/Onboarding/ImportWalletModel.hpp"
#include "Views/Onboarding/SeedModels.hpp"

namespace kovra {

QString SignUpFlowModel::noStorageMessage()
{
    return QStringLiteral("Secure storage is unavailable, so the wallet cannot be saved on this device.");
}

QString SignUpFlowModel::storageOpeningMessage()
{
    return QStringLiteral("Secure storage is still opening. Try again in a moment.");
}

std::optional<QString> SignUpFlowModel::cannotStore() const
{
    // The welcome screen shows before the stores have opened over a folder that holds nothing:
    // nothing is written until they have, and what they hold is read.
    if (!host_.stateRead()) return storageOpeningMessage();
    // The order of the two tests matters: a null session counts as unavailable storage only once
    // the state has been read, and until then as storage still opening.
    if (!host_.session()) return noStorageMessage();
    return std::nullopt;
}

SignUpFlowModel::SignUpFlowModel(AuthHost& host, SignUpMode mode, QObject* parent)
    : QObject(parent), host_(host), mode_(mode)
{
    // The first model exists before a view can connect to stepChanged, so a view has to read the
    // current step once by itself.
    enter(Step::password);
}

QString SignUpFlowModel::badge() const
{
    // Backup and importPhrase share number 2 because each directly follows the password. In import
    // mode the phrase step reads "Step 2 of 2", while the quiz of a new wallet reads "Step 3 of
    // 3".
    int number = 1;
    switch (step_) {
    case Step::password: number = 1; break;
    case Step::backup: number = 2; break;
    case Step::confirm: number = 3; break;
    case Step::importPhrase: number = 2; break;
    }
    int count = mode_ == SignUpMode::create ? 3 : 2;
    return QStringLiteral("Step %1 of %2").arg(number).arg(count);
}

void SignUpFlowModel::enter(Step step)
{
    // The old step may still be running the action that got here: it goes once control returns.
    for (QObject* old : {static_cast<QObject*>(password_.data()), static_cast<QObject*>(backup_.data()),
                         static_cast<QObject*>(confirm_.data()), static_cast<QObject*>(import_.data())})
        if (old) old->deleteLater();
    // deleteLater() leaves the old object alive for now, so its pointer must be cleared by hand.
    // Otherwise, on going from password to backup, passwordStep() would still be set and
    // SignUpFlow::build(), which tests it first, would show the password step again.
    password_ = nullptr;
    backup_ = nullptr;
    confirm_ = nullptr;
    import_ = nullptr;
    step_ = step;
    switch (step) {
    case Step::password:
        password_ = new CreatePasswordModel([this](const SecretString& p) { continueWithPassword(p); }, this);
        break;
    case Step::backup:
        backup_ = new BackupSeedModel(
            host_, mnemonic_, [this] { enter(Step::password); }, [this] { enter(Step::confirm); }, this);
        break;
    case Step::confirm:
        confirm_ = new ConfirmSeedModel(
            mnemonic_, [this] { enter(Step::backup); }, [this] { finish(mnemonic_); }, this);
        break;
    case Step::importPhrase:
        import_ = new ImportWalletModel([this] { enter(Step::password); },
                                        [this](const SecretString& phrase) { finish(phrase); }, this);
        break;
    }
    // Comes last because a directly connected view reads step_ and the new model during the emit.
    emit stepChanged();
}

void SignUpFlowModel::back()
{
    switch (step_) {
    case Step::password: host_.setAuthScreen(AuthScreen::welcome()); break;
    case Step::backup: enter(Step::password); break;
    case Step::confirm: enter(Step::backup); break;
    case Step::importPhrase: enter(Step::password); break;
    }
}

void SignUpFlowModel::continueWithPassword(const SecretString& password)
{
    // Sync mode leaves before the throwing check, as syncImport() reports its failures through
    // alerts.
    if (mode_ == SignUpMode::sync) {
        syncImport(password);
        return;
    }
    if (auto reason = cannotStore()) throw Error(reason->toStdString());
    auto* session = host_.session();
    session->savePassword(password);
    if (mode_ == SignUpMode::create) {
        // Runs on each pass through the password step, so going back there from the backup and
        // continuing replaces the phrase, and words noted earlier no longer belong to this wallet.
        mnemonic_ = Mnemonic::generate();
        enter(Step::backup);
    } else {
        enter(Step::importPhrase);
    }
}

void SignUpFlowModel::syncImport(const SecretString& password)
{
    // Held by reference: if the host returns its own optional, it is empty after setSyncPayload()
    // below, so payload must not be read past that call.
    const auto& payload = host_.syncPayload();
    if (!payload) {
        host_.showAlert(QStringLiteral("Error"), QStringLiteral("Sync payload is missing. Return to sync and import again."));
        return;
    }
    if (auto reason = cannotStore()) {
        host_.showAlert(QStringLiteral("Error"), *reason);
        return;
    }
    auto* session = host_.session();
    std::optional<std::string> summary;
    try {
        session->savePassword(password);
        summary = session->finishSync(payload->mnemonic, payload->hdAccounts, payload->importedAccounts);
    } catch (const std::exception& failure) {
        host_.showAlert(QStringLiteral("Error"), QString::fromUtf8(failure.what()));
        return;
    }
    // Dropped only after finishSync() has succeeded. The failure paths above return with the
    // payload still in the host, so the user can press continue again.
    host_.setSyncPayload(std::nullopt);
    if (host_.onSignedUp) host_.onSignedUp();
    if (summary) host_.showAlert(QStringLiteral("Sync Partially Complete"), QString::fromStdString(*summary));
}

void SignUpFlowModel::finish(const SecretString& phrase)
{
    if (auto reason = cannotStore()) {
        host_.showAlert(QStringLiteral("Error"), *reason);
        return;
    }
    auto* session = host_.session();
    try {
        session->finishSignUp(phrase);
    } catch (const std::exception& failure) {
        host_.showAlert(QStringLiteral("Error"), QString::fromUtf8(failure.what()));
        return;
    }
    // An imported phrase may be on the portal's invitation list; a new one cannot be.
    if (mode_ == SignUpMode::create) host_.openNewWallet();
    if (host_.onSignedUp) host_.onSignedUp();
}

} // namespace kovra
