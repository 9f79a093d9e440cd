#pragma once
// The rules both reveal pages share: the typed password, the check on a worker (the session's
// secret reveal, under the unlock's rate limit, so the page keeps drawing "Verifying..."), the
// lockout countdown read from it once a second, the revealed secret held in wiped memory, and
// the copy through the secret clipboard. The secret is wiped when it is hidden, when the model
// goes with its page (the route is left) and when the wallet locks.
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "Base/Bytes.hpp"
#include "Session/SecretReveal.hpp"

namespace kovra {

class SettingsHost;

class RevealModel : public QObject {
    Q_OBJECT
public:
    ~RevealModel() override;

    const QString& password() const { return password_; }
    void setPassword(const QString& password);
    bool isVerifying() const { return verifying_; }
    // Seconds of lockout left; 0 when none.
    double remaining() const { return remaining_; }
    // The unlock screen's notice while a lockout holds, else empty.
    QString lockoutNotice() const;
    // A password that is not only spaces and tabs, no check running and no lockout.
    bool canVerify() const;
    bool isRevealed() const { return secret_.has_value(); }
    bool isCopied() const { return copied_; }
    QString copyTitle() const;

    // Hands the typed password to the check on a worker and empties it at once: after any answer
    // the password is typed afresh.
    void verify();
    void copy();
    // Wipes the revealed secret and the typed password.
    void hide();
    void back();
    // Reads the lockout left from the session (the timer's tick).
    void refresh();

    // How long a copy's button reads "Copied!".
    static constexpr int copiedMs = 2000;

signals:
    void changed();
    // A check ended without a reveal (wrong password, none stored, a failure): the password is
    // typed afresh, so the field takes the keyboard before the alert does.
    void rejected();

protected:
    RevealModel(SettingsHost& host, QObject* parent);

    // Runs on a worker: the session's check and, on a match, the read of the secret.
    virtual std::function<SecretReveal::Reveal(SecretReveal&, const SecretString&)> revealer() const = 0;
    // The alert when the password matched but nothing is stored to reveal.
    virtual std::pair<QString, QString> missingAlert() const = 0;
    virtual QString copiedMessage() const = 0;
    virtual QString copyLabel() const = 0;
    // The text a copy puts on the clipboard.
    virtual SecretString copiedText() const;

    SettingsHost& host_;
    std::optional<SecretString> secret_;

private:
    QString password_;
    bool verifying_ = false;
    int revealGeneration_ = 0; // moves on every hide: a check that started before reveals nothing
    bool copied_ = false;
    int copyGeneration_ = 0;
    double remaining_ = 0;
    QTimer tick_;
};

} // namespace kovra
