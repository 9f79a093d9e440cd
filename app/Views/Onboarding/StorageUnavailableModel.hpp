#pragma once
// The screen shown instead of the onboarding when a wallet may be stored but could not be read
// (a locked or failing keyring, an item that does not open), or when the secure storage could not
// be opened at all (the keyring failed or did not answer): what failed, and a retry. The retry
// reads the stored items again on a worker; without storage it opens the storage again (or, where
// that cannot be done, restarts the application). Nothing here writes.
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
    // "Details: " and the failure's own sentence; empty when there is none.
    QString detail() const;
    QString buttonTitle() const;
    bool buttonEnabled() const { return canRetry() && !retrying_; }
    bool canRetry() const;
    bool isRetrying() const { return retrying_; }

    void retry();

signals:
    void changed();

private:
    AuthHost& host_;
    bool retrying_ = false;
};

} // namespace kovra
