#pragma once
// The unlock screen's rules: the password check (on a worker, so the screen keeps drawing
// "Unlocking..."), the lockout countdown read from the session once a second, and the texts.
// The wallet-reset dialog's rules are ResetWalletModel.
#include <QObject>
#include <QString>
#include <QTimer>

namespace kovra {

class AuthHost;

class LoginModel : public QObject {
    Q_OBJECT
public:
    // Reads the countdown at once and then every second.
    explicit LoginModel(AuthHost& host, QObject* parent = nullptr);
    ~LoginModel() override;

    QString password() const { return password_; }
    void setPassword(const QString& password);
    bool isUnlocking() const { return unlocking_; }
    double remaining() const { return remaining_; }

    // Starts the check unless there is no password, a lockout or a check running. While the
    // stored wallet has not been read yet (the window opens on this screen as the stores open),
    // the check waits for it, drawn as unlocking, and runs once the wallet reads as locked.
    void unlock();
    // Reads the lockout left from the session (the timer's tick).
    void refresh();

    QString buttonTitle() const;
    bool buttonEnabled() const { return !unlocking_ && remaining_ <= 0; }
    bool showsArrow() const { return !unlocking_ && remaining_ <= 0; }
    // Empty while there is no lockout.
    QString lockoutNotice() const;

signals:
    void changed();
    // A wrong password (the field is empty again): the view gives the field the keyboard. The
    // "Incorrect password." alert follows unless a lockout started.
    void rejected();

private:
    void attempt();

    AuthHost& host_;
    QString password_;
    bool unlocking_ = false;
    bool waiting_ = false;
    double remaining_ = 0;
    QTimer tick_;
};

class ResetWalletModel : public QObject {
    Q_OBJECT
public:
    explicit ResetWalletModel(AuthHost& host, QObject* parent = nullptr);

    QString confirmation() const { return confirmation_; }
    // Stores the text upper-cased.
    void setConfirmation(const QString& text);
    bool isResetting() const { return resetting_; }
    bool canReset() const { return confirmation_ == QStringLiteral("RESET") && !resetting_; }
    QString resetTitle() const;

    // Erases the wallet through the session on a worker (a failure becomes the "Error" alert),
    // then asks the dialog to close either way.
    void reset();

signals:
    void changed();
    void closeRequested();

private:
    AuthHost& host_;
    QString confirmation_;
    bool resetting_ = false;
};

} // namespace kovra
