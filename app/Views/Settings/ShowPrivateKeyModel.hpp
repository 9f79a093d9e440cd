#pragma once
// The private-key page ("/settings/private-key"): the wallet's accounts (EVM, then Ulvar, then
// NON-EVM, read without their keys), the chosen one, and after a right password that account's
// key, and only that account's. The list is read on a worker when the page opens and again when
// the active account changes.
#include <string>
#include <vector>

#include <QString>

#include "Accounts/AccountInfo.hpp"
#include "App/KeyedTask.hpp"
#include "Views/Settings/RevealModel.hpp"

namespace kovra {

class ShowPrivateKeyModel : public RevealModel {
    Q_OBJECT
public:
    struct Item {
        QString publicKey;
        QString text; // the name, two spaces, the shortened address
        bool checked = false;
    };

    explicit ShowPrivateKeyModel(SettingsHost& host, QObject* parent = nullptr);

    void load();
    // Chooses an account and hides a revealed key.
    void choose(const QString& publicKey);

    const QString& selected() const { return selected_; }
    bool isLoaded() const { return loaded_; }
    std::vector<Item> items() const;
    // The chosen account's name, or "Select wallet account".
    QString menuTitle() const;
    // "No account selected", or the address's first 8 characters, "..." and last 6.
    QString shortAddress() const;
    // The revealed key for the page to show; empty while hidden.
    QString keyText() const;

    // The first 8 characters, "..." and the last 6.
    static QString shorten(const QString& address);

protected:
    std::function<SecretReveal::Reveal(SecretReveal&, const SecretString&)> revealer() const override;
    std::pair<QString, QString> missingAlert() const override;
    QString copiedMessage() const override { return QStringLiteral("Private key copied to clipboard."); }
    QString copyLabel() const override { return QStringLiteral("Copy Private Key"); }

private:
    const AccountInfo* selectedAccount() const;

    std::vector<AccountInfo> accounts_;
    std::optional<std::string> active_;
    QString selected_;
    bool loaded_ = false;
    KeyedTask loading_{this};
};

} // namespace kovra
