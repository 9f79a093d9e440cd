#pragma once
// The recovery-phrase page ("/settings/recovery-phrase"): after a right password, the stored
// phrase's words in order, split at every single space exactly as stored (two adjacent spaces
// give an empty word that is shown and counted). Nothing is read before a right password.
#include <QStringList>

#include "Views/Settings/RevealModel.hpp"

namespace kovra {

class ShowRecoveryPhraseModel : public RevealModel {
    Q_OBJECT
public:
    explicit ShowRecoveryPhraseModel(SettingsHost& host, QObject* parent = nullptr);

    // Empty while hidden. The page wipes its copy once drawn.
    QStringList words() const;
    // "12 words"; empty while hidden.
    QString countBadge() const;

protected:
    std::function<SecretReveal::Reveal(SecretReveal&, const SecretString&)> revealer() const override;
    std::pair<QString, QString> missingAlert() const override;
    QString copiedMessage() const override { return QStringLiteral("Recovery phrase copied to clipboard."); }
    QString copyLabel() const override { return QStringLiteral("Copy Recovery Phrase"); }
};

} // namespace kovra
