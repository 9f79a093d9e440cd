#pragma once
// The unlock screen: the orbit logo and greeting, the lockout notice, the password field, the
// Unlock button (with "Unlocking..." and a spinner while the check runs on a worker) and the
// "Forgot Password?" link that opens the wallet-reset dialog.
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kovra {

class AppSheet;
class AuthHost;
class AuthLinkButton;
class AuthPasswordField;
class AuthPrimaryButton;
class Button;
class LoginModel;
class ResetWalletModel;
class SymbolLabel;

class LoginView : public QWidget {
    Q_OBJECT
public:
    explicit LoginView(AuthHost& host, QWidget* parent = nullptr);

    LoginModel& model() const { return *model_; }
    AuthPasswordField* passwordField() const { return password_; }
    AuthPrimaryButton* unlockButton() const { return unlock_; }
    AuthLinkButton* forgotLink() const { return forgot_; }
    // Null until a lockout first shows it.
    QWidget* lockoutNotice() const;
    AppSheet* resetSheet() const { return resetSheet_; }

private:
    void render();

    AuthHost& host_;
    LoginModel* model_;
    QVBoxLayout* cardStack_;
    int noticeIndex_;
    SymbolLabel* notice_ = nullptr;
    AuthPasswordField* password_;
    AuthPrimaryButton* unlock_;
    AuthLinkButton* forgot_;
    AppSheet* resetSheet_;
};

// The dialog that erases the local wallet once "RESET" is typed.
class ResetWalletSheet : public QWidget {
    Q_OBJECT
public:
    explicit ResetWalletSheet(AuthHost& host, QWidget* parent = nullptr);
    ResetWalletModel& model() const { return *model_; }
    QLineEdit* confirmationField() const { return field_; }
    Button* resetButton() const { return reset_; }
    Button* cancelButton() const { return cancel_; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ResetWalletModel* model_;
    QLineEdit* field_;
    Button* cancel_;
    Button* reset_;
};

} // namespace kovra
