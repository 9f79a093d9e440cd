#pragma once
// The screen shown instead of the onboarding when a wallet may be stored but could not be read
// (a locked or failing keyring, an item that does not open), or when the secure storage could not
// be opened at all (the keyring failed or did not answer, or does not hold the keys of what the
// data folder stores): what failed, and a retry. The retry reads the stored items again on a
// worker; without storage it opens the storage again (or, where that cannot be done, restarts the
// application). Nothing here writes, except a confirmed start over while the keys are missing:
// it moves the folder's stored files aside (never deleting them), then opens the storage anew.
#include <QObject>
#include <QString>

namespace kovra {

class AuthHost;

class StorageUnavailableModel : public QObject {
    Q_OBJECT
public:
    explicit StorageUnavailableModel(AuthHost& host, QObject* parent = nullptr);

    QString title() const;
    QString message() const;
    // "Details: " and the failure's own sentence; empty when there is none, or when the message
    // says it already.
    QString detail() const;
    QString buttonTitle() const;
    bool buttonEnabled() const { return canRetry() && !retrying_ && !startingOver_; }
    bool canRetry() const;
    bool isRetrying() const { return retrying_; }

    void retry();

    // Starting over, offered only while the keyring does not hold the keys of what is stored. It
    // asks first; only the confirmation moves anything.
    bool canStartOver() const;
    QString startOverTitle() const { return QStringLiteral("Start Over"); }
    bool isConfirmingStartOver() const { return confirming_; }
    bool isStartingOver() const { return startingOver_; }
    QString confirmationTitle() const;
    QString confirmationMessage() const;
    QString confirmTitle() const;
    QString cancelTitle() const { return QStringLiteral("Cancel"); }
    void askToStartOver();
    void cancelStartOver();
    // Moves the files aside on a worker, then opens the storage again; the folder they went to, or
    // why they could not be moved, is shown as an alert.
    void startOver();

signals:
    void changed();

private:
    AuthHost& host_;
    bool retrying_ = false;
    bool confirming_ = false;
    bool startingOver_ = false;
};

} // namespace kovra
