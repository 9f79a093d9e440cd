/*
 * Takes a typed password through a check on a worker to a revealed secret, and wipes both again.
 * verify hands over the password, and the result comes back to a callback that stores the secret,
 * or raises an alert or leaves the lockout notice to speak. hide undoes all of it and runs by
 * itself when the session stops being unlocked. Two counters tell late callbacks that their reveal
 * or copy is out of date, and a one-second timer keeps the lockout figure current. Subclasses
 * supply the read of the secret and the wording.
 */
#include "Views/Settings/RevealModel.hpp"

#include <QPointer>

#include "App/KeyedTask.hpp"
#include "Base/UserSentence.hpp"
#include "Kit/DurationText.hpp"
#include "Kit/SecretClipboard.hpp"
#include "Kit/SecretText.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

RevealModel::RevealModel(SettingsHost& host, QObject* parent) : QObject(parent), host_(host)
{
    tick_.setInterval(1000);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &RevealModel::refresh);
    connect(&host_, &SettingsHost::stateChanged, this, [this] {
        if (host_.state() != AuthSession::State::unlocked) hide();
    });
    // Read once by hand, as the timer's first tick comes only after a full second.
    refresh();
    tick_.start();
}

RevealModel::~RevealModel()
{
    SecretText::wipe(password_);
}

void RevealModel::setPassword(const QString& password)
{
    // Also ends the round trip through the page: changed makes the view write this text back into
    // its field, whose own signal leads here again.
    if (password == password_) return;
    SecretText::wipe(password_);
    password_ = password;
    emit changed();
}

QString RevealModel::lockoutNotice() const
{
    if (remaining_ <= 0) return {};
    return QStringLiteral("Too many attempts. Try again in ") + DurationText::countdown(remaining_) + QStringLiteral(".");
}

bool RevealModel::canVerify() const
{
    // all_of is true for an empty range, so an empty password counts as blank too. Spaces around
    // other characters are not trimmed: " a" passes and goes to the check as typed.
    const bool blank = std::all_of(password_.begin(), password_.end(),
                                   [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
    return !blank && !verifying_ && remaining_ <= 0;
}

QString RevealModel::copyTitle() const { return copied_ ? QStringLiteral("Copied!") : copyLabel(); }

void RevealModel::refresh()
{
    auto secrets = host_.reveal();
    const double value = secrets ? secrets->lockoutRemaining() : 0;
    // Without this test an idle page would be redrawn every second. With no session to ask, the
    // value is 0 and no lockout is shown.
    if (value == remaining_) return;
    remaining_ = value;
    emit changed();
}

void RevealModel::verify()
{
    // Asked again here, whatever the button shows: it keeps a second check from starting while one
    // runs or a lockout holds.
    if (!canVerify()) return;
    auto secrets = host_.reveal();
    if (!secrets) {
        host_.raiseAlert(QStringLiteral("Missing Password"), QStringLiteral("No wallet password was found."));
        return;
    }
    verifying_ = true;
    // The check holds the only copy from here on: the typed text goes, and the field with it.
    auto password = std::make_shared<SecretString>(SecretText::toSecret(password_));
    SecretText::wipe(password_);
    emit changed();
    auto reveal = revealer();
    // Remembered for comparison when the answer arrives. If this is 3 and hide runs meanwhile, the
    // counter stands at 4 and the secret is dropped.
    const int generation = revealGeneration_;
    // Both outcomes run this first, so listeners to rejected and changed already see the check as
    // ended, and a lockout that this attempt caused shows at once instead of at the next tick.
    auto finish = [this, secrets] {
        verifying_ = false;
        remaining_ = secrets->lockoutRemaining();
    };
    KeyedTask::once(
        this, [secrets, password, reveal] { return reveal(*secrets, *password); },
        [this, finish, generation](SecretReveal::Reveal result) {
            finish();
            using Check = SecretReveal::PasswordCheck;
            if (result.check != Check::match) emit rejected();
            switch (result.check) {
            case Check::noPassword:
                host_.raiseAlert(QStringLiteral("Missing Password"), QStringLiteral("No wallet password was found."));
                break;
            case Check::mismatch:
                host_.raiseAlert(QStringLiteral("Incorrect Password"),
                                 QStringLiteral("The password you entered is not correct."));
                break;
            case Check::lockedOut: break; // the notice says it, counting down
            case Check::match:
                // A lock that came while the check ran: nothing is shown.
                if (host_.state() != AuthSession::State::unlocked) break;
                // Hidden, or another account chosen, while the check ran: its secret is not shown.
                if (generation != revealGeneration_) break;
                if (result.secret) {
                    secret_ = std::move(result.secret);
                } else {
                    auto [title, message] = missingAlert();
                    host_.raiseAlert(title, message);
                }
                break;
            }
            emit changed();
        },
        [this, finish](std::exception_ptr error) {
            finish();
            emit rejected();
            host_.raiseAlert(QStringLiteral("Verification Failed"),
                             QString::fromStdString(userSentence(error, "The wallet could not be read.")));
            emit changed();
        });
}

SecretString RevealModel::copiedText() const { return secret_ ? *secret_ : SecretString(); }

void RevealModel::copy()
{
    if (!secret_) return;
    SecretString text = copiedText();
    auto bytes = text.reveal();
    QString copied = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    SecretClipboard::copy(copied);
    SecretText::wipe(copied);
    copied_ = true;
    // Only the latest copy may reset the label. With copies at 0 and 1500 ms, the first timer
    // fires at 2000, finds a newer number and does nothing; the second resets the label at 3500.
    const int generation = ++copyGeneration_;
    QTimer::singleShot(copiedMs, this, [this, generation] {
        if (generation != copyGeneration_) return;
        copied_ = false;
        emit changed();
    });
    host_.raiseAlert(QStringLiteral("Copied"), copiedMessage());
    emit changed();
}

void RevealModel::hide()
{
    // Worked out before the wipes, so hiding an already empty page emits nothing. The counters
    // below move regardless: while a check runs the password is already empty, yet its answer must
    // still be turned away. verifying_ is left alone, since finish lowers it when that check ends.
    const bool had = secret_.has_value() || !password_.isEmpty() || copied_;
    secret_.reset();
    SecretText::wipe(password_);
    password_.clear();
    copied_ = false;
    ++copyGeneration_;
    ++revealGeneration_;
    if (had) emit changed();
}

void RevealModel::back() { host_.back(); }

} // namespace kovra
