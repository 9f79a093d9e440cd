/*
 * Holds the state of a password-creation step: the two typed texts, the last error and whether a
 * save is running. Edits go through the setters, and each real change emits changed(), after which
 * a listener reads the derived texts again. The rule list and the match line only inform; submit()
 * relies on problem() alone before it hands the password to the continuation. That continuation
 * may destroy the model while submit() is still running.
 */
#include "Views/Onboarding/CreatePasswordModel.hpp"

#include <exception>

#include <QPointer>

#include "Encoding/Graphemes.hpp"
#include "Session/AuthSession.hpp"
#include "Kit/SecretText.hpp"

namespace kovra {

namespace {

bool any(const QString& text, bool (*test)(char16_t))
{
    for (QChar c : text)
        if (test(c.unicode())) return true;
    return false;
}

} // namespace

CreatePasswordModel::CreatePasswordModel(Continue onContinue, QObject* parent)
    : QObject(parent), onContinue_(std::move(onContinue))
{
}

CreatePasswordModel::~CreatePasswordModel()
{
    SecretText::wipe(password_);
    SecretText::wipe(confirmation_);
}

void CreatePasswordModel::setPassword(const QString& text)
{
    // Setting the same text again emits nothing, so a listener that writes the text back cannot
    // loop.
    if (text == password_) return;
    password_ = text;
    emit changed();
}

void CreatePasswordModel::setConfirmation(const QString& text)
{
    if (text == confirmation_) return;
    confirmation_ = text;
    emit changed();
}

std::vector<CreatePasswordModel::Rule> CreatePasswordModel::rules(const QString& password)
{
    QByteArray utf8 = password.toUtf8();
    std::size_t length = Graphemes::count(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    // Overwrites this temporary UTF-8 copy of the password before its memory is released.
    utf8.fill('\0');
    return {
        {QStringLiteral("8+ characters"), length >= 8},
        {QStringLiteral("1 uppercase letter"), any(password, [](char16_t c) { return c >= u'A' && c <= u'Z'; })},
        {QStringLiteral("1 number"), any(password, [](char16_t c) { return c >= u'0' && c <= u'9'; })},
        // Any code unit outside ASCII letters and digits: non-ASCII characters all count.
        {QStringLiteral("1 special character"), any(password, [](char16_t c) {
             // A space passes, and so does "É", which fails the uppercase rule because that one
             // accepts A to Z only.
             return !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
         })},
    };
}

std::optional<QString> CreatePasswordModel::problem(const QString& password, const QString& confirmation)
{
    auto found = AuthSession::passwordProblem(SecretText::toSecret(password), SecretText::toSecret(confirmation));
    if (!found) return std::nullopt;
    return QString::fromStdString(*found);
}

bool CreatePasswordModel::matches() const
{
    // NFC makes "é" typed as one code point equal to "e" followed by U+0301.
    return password_.normalized(QString::NormalizationForm_C) == confirmation_.normalized(QString::NormalizationForm_C);
}

QString CreatePasswordModel::matchLine() const
{
    if (confirmation_.isEmpty()) return {};
    return matches() ? QStringLiteral("Passwords match.") : QStringLiteral("Passwords do not match yet.");
}

QString CreatePasswordModel::buttonTitle() const
{
    return saving_ ? QStringLiteral("Securing wallet...") : QStringLiteral("Continue");
}

void CreatePasswordModel::submit()
{
    if (auto found = problem(password_, confirmation_)) {
        error_ = *found;
        emit changed();
        return;
    }
    saving_ = true;
    emit changed();
    QPointer<CreatePasswordModel> self(this);
    // Kept in a local because the model may be gone by the time the exception is caught; error_ is
    // written only after the self check.
    std::optional<QString> failed;
    try {
        if (onContinue_) onContinue_(SecretText::toSecret(password_));
    } catch (const std::exception& failure) {
        failed = QString::fromUtf8(failure.what());
    }
    if (!self) return; // the flow moved on and let go of this step
    if (failed) error_ = failed;
    saving_ = false;
    emit changed();
}

} // namespace kovra
