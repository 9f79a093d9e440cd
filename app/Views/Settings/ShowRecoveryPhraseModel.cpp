/*
 * Turns the revealed phrase into a word list and a word count, and gives the shared reveal page
 * the call that fetches the phrase; both readers return empty until secret_ is set.
 */
#include "Views/Settings/ShowRecoveryPhraseModel.hpp"

#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

ShowRecoveryPhraseModel::ShowRecoveryPhraseModel(SettingsHost& host, QObject* parent) : RevealModel(host, parent) {}

QStringList ShowRecoveryPhraseModel::words() const
{
    if (!secret_) return {};
    auto text = secret_->reveal();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(QLatin1Char(' '));
}

QString ShowRecoveryPhraseModel::countBadge() const
{
    if (!secret_) return {};
    auto text = secret_->reveal();
    // Counts one more than the spaces, to agree with the split in words(): 11 spaces give "12
    // words", and a doubled space adds one more.
    const auto count = std::count(text.begin(), text.end(), ' ') + 1;
    return QString::number(count) + QStringLiteral(" words");
}

std::function<SecretReveal::Reveal(SecretReveal&, const SecretString&)> ShowRecoveryPhraseModel::revealer() const
{
    return [](SecretReveal& session, const SecretString& password) { return session.revealRecoveryPhrase(password); };
}

std::pair<QString, QString> ShowRecoveryPhraseModel::missingAlert() const
{
    return {QStringLiteral("Recovery Phrase Missing"), QStringLiteral("No recovery phrase was found.")};
}

} // namespace kovra
