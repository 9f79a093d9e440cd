#include "Views/Onboarding/LoginModel.hpp"

#include <optional>
#include <string>

#include "Base/Error.hpp"
#include "Base/UserSentence.hpp"
#include "Views/Onboarding/AuthHost.hpp"
#include "App/KeyedTask.hpp"
#include "Kit/DurationText.hpp"
#include "Kit/SecretText.hpp"

namespace kovra {

LoginModel::LoginModel(AuthHost& host, QObject* parent) : QObject(parent), host_(host)
{
    tick_.setInterval(1000);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &LoginModel::refresh);
    auto storedStateKnown = [this] {
        refresh();
        if (waiting_) attempt();
    };
    connect(&host_, &AuthHost::stateChanged, this, storedStateKnown);
    connect(&host_, &AuthHost::storageChanged, this, storedStateKnown);
    refresh();
    tick_.start();
}

LoginModel::~LoginModel()
{
    SecretText::wipe(password_);
}

void LoginModel::setPassword(const QString& password)
{
    if (password == password_) return;
    SecretText::wipe(password_);
    password_ = password;
    emit changed();
}

void LoginModel::refresh()
{
    double value = host_.session() ? host_.session()->lockoutRemaining() : 0;
    if (value == remaining_) return;
    remaining_ = value;
    emit changed();
}

void LoginModel::unlock()
{
    if (password_.isEmpty() || remaining_ != 0 || unlocking_) return;
    unlocking_ = true;
    emit changed();
    attempt();
}

void LoginModel::attempt()
{
    auto session = host_.sharedSession();
    waiting_ = !session || !host_.stateRead();
    if (waiting_) return;
    if (host_.state() != AuthSession::State::locked || remaining_ != 0) {
        // The stored wallet read otherwise (this screen is about to give way), or a lockout
        // stored by an earlier run: nothing is checked.
        unlocking_ = false;
        emit changed();
        return;
    }
    auto password = std::make_shared<SecretString>(SecretText::toSecret(password_));
    KeyedTask::once(
        this, [session, password] { return session->unlock(*password); },
        [this, session](bool unlocked) {
            unlocking_ = false;
            remaining_ = session->lockoutRemaining();
            // Right or wrong, the typed password is gone: a wrong one is typed afresh.
            SecretText::wipe(password_);
            password_.clear();
            emit changed();
            if (unlocked) return;
            // The field is emptied and focused before the alert takes the keyboard, so the
            // keyboard comes back to it when the alert closes.
            emit rejected();
            if (remaining_ <= 0) host_.showAlert(QStringLiteral("Error"), QStringLiteral("Incorrect password."));
        },
        // The session could not finish (its storage or keychain failed): nothing was judged.
        [this](std::exception_ptr error) {
            unlocking_ = false;
            SecretText::wipe(password_);
            password_.clear();
            emit changed();
            emit rejected();
            host_.showAlert(QStringLiteral("Error"),
                            QString::fromStdString(userSentence(error, "Failed to unlock the wallet.")));
        });
}

QString LoginModel::buttonTitle() const
{
    if (remaining_ > 0) return QStringLiteral("Locked (") + DurationText::countdown(remaining_) + QStringLiteral(")");
    if (unlocking_) return QStringLiteral("Unlocking...");
    return QStringLiteral("Unlock");
}

QString LoginModel::lockoutNotice() const
{
    if (remaining_ <= 0) return {};
    return QStringLiteral("Too many attempts. Try again in ") + DurationText::countdown(remaining_) + QStringLiteral(".");
}

ResetWalletModel::ResetWalletModel(AuthHost& host, QObject* parent) : QObject(parent), host_(host) {}

void ResetWalletModel::setConfirmation(const QString& text)
{
    QString upper = text.toUpper();
    if (upper == confirmation_) return;
    confirmation_ = upper;
    emit changed();
}

QString ResetWalletModel::resetTitle() const
{
    return resetting_ ? QStringLiteral("Resetting...") : QStringLiteral("Reset Wallet");
}

void ResetWalletModel::reset()
{
    if (resetting_) return;
    resetting_ = true;
    emit changed();
    auto finish = [this](const std::optional<std::string>& failure) {
        if (failure) host_.showAlert(QStringLiteral("Error"), QString::fromStdString(*failure));
        resetting_ = false;
        emit changed();
        emit closeRequested();
    };
    auto session = host_.sharedSession();
    // The window may show this screen before the stores have opened: nothing is erased then.
    if (!session || !host_.stateRead())
        return finish(std::string("The wallet storage is not open yet. Try again in a moment."));
    // Removing the keychain items waits on the keyring: the dialog keeps drawing "Resetting...".
    KeyedTask::once(
        this,
        [session] {
            session->resetWallet();
            return true;
        },
        [finish](bool) { finish(std::nullopt); },
        [finish](std::exception_ptr error) { finish(userSentence(error, "Failed to reset the wallet.")); });
}

} // namespace kovra
