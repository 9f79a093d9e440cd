#pragma once
// The sign-up flow: the steps of each mode (password, then backup and quiz for a new wallet, the
// phrase for an import, or straight to the stored sync payload), and the calls to the session
// that save the password and store the wallet. Each step's model is made afresh when its step
// is entered, so its state starts empty.
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Base/Bytes.hpp"
#include "Views/Onboarding/AuthHost.hpp"
#include "Views/Onboarding/CreatePasswordModel.hpp"
#include "Views/Onboarding/ImportWalletModel.hpp"
#include "Views/Onboarding/SeedModels.hpp"

namespace kovra {

class SignUpFlowModel : public QObject {
    Q_OBJECT
public:
    enum class Step { password, backup, confirm, importPhrase };

    // Shown when the stores could not be opened: nothing can be saved, so the flow stays put.
    static QString noStorageMessage();
    static QString storageOpeningMessage();

    SignUpFlowModel(AuthHost& host, SignUpMode mode, QObject* parent = nullptr);

    SignUpMode mode() const { return mode_; }
    Step step() const { return step_; }
    QString badge() const; // "Step 2 of 3"

    // The model of the current step (exactly one is set).
    CreatePasswordModel* passwordStep() const { return password_; }
    BackupSeedModel* backupStep() const { return backup_; }
    ConfirmSeedModel* confirmStep() const { return confirm_; }
    ImportWalletModel* importStep() const { return import_; }

    // The back link of the current step: the first step returns to the welcome screen.
    void back();
    // The password step's continue: throws the failure to show on that step.
    void continueWithPassword(const SecretString& password);
    // The phrase generated for the new wallet (tests compare it between passes).
    const SecretString& mnemonic() const { return mnemonic_; }

signals:
    // A new step model: the view builds that step.
    void stepChanged();

private:
    void enter(Step step);
    void syncImport(const SecretString& password);
    void finish(const SecretString& phrase);
    // Why the wallet cannot be stored now, if it cannot.
    std::optional<QString> cannotStore() const;

    AuthHost& host_;
    SignUpMode mode_;
    Step step_ = Step::password;
    SecretString mnemonic_;
    QPointer<CreatePasswordModel> password_;
    QPointer<BackupSeedModel> backup_;
    QPointer<ConfirmSeedModel> confirm_;
    QPointer<ImportWalletModel> import_;
};

} // namespace kovra
