/*
 * Reads the account list on a worker, keeps one account selected by its public key, and gives the
 * shared reveal page the call that fetches that account's key. The menu items, title and short
 * address are computed from accounts_ and selected_ on demand, so a change to either is followed
 * by changed(). Moving from one selected account to another hides a revealed key, which keeps the
 * shown secret tied to the selection.
 */
#include "Views/Settings/ShowPrivateKeyModel.hpp"

#include "Session/AccountsPort.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

namespace {

// Carries the worker's result to the completion callback, so accounts_ and active_ are written
// there and not on the worker.
struct Loaded {
    std::vector<AccountInfo> accounts;
    std::optional<std::string> active;
};

} // namespace

ShowPrivateKeyModel::ShowPrivateKeyModel(SettingsHost& host, QObject* parent) : RevealModel(host, parent)
{
    // A choice that is still in the list survives this reload, because load() picks anew only when
    // selected_ is empty or names no listed account.
    connect(&host_, &SettingsHost::publicKeyChanged, this, &ShowPrivateKeyModel::load);
}

void ShowPrivateKeyModel::load()
{
    auto accounts = host_.accounts();
    // With no accounts source the page still counts as loaded, so it does not wait; the list and
    // selection stay as they were.
    if (!accounts) {
        loaded_ = true;
        emit changed();
        return;
    }
    loading_.run(
        QString::fromStdString(host_.publicKey().value_or("")),
        [accounts] {
            Loaded loaded;
            // A list that cannot be read leaves the result empty, which the page shows as no
            // accounts.
            if (auto shown = accounts->list()) {
                loaded.accounts = shown->all();
                if (shown->ACTIVE) loaded.active = shown->ACTIVE->publicKey;
            }
            return loaded;
        },
        [this](Loaded loaded) {
            accounts_ = std::move(loaded.accounts);
            active_ = std::move(loaded.active);
            loaded_ = true;
            // Kept so the check further down can tell a replaced selection from a first one.
            const QString before = selected_;
            if (selected_.isEmpty()) selected_ = QString::fromStdString(host_.publicKey().value_or(""));
            // Falls back in order to the list's active account, the host's key, the first account,
            // then nothing. With B selected and a new list of A and C where A is active, A is
            // selected and B's key is hidden.
            if (selected_.isEmpty() || !selectedAccount()) {
                if (active_)
                    selected_ = QString::fromStdString(*active_);
                else if (host_.publicKey())
                    selected_ = QString::fromStdString(*host_.publicKey());
                else
                    selected_ = accounts_.empty() ? QString() : QString::fromStdString(accounts_.front().publicKey);
            }
            // A key on screen belongs to the account it was revealed for, never to the next one.
            if (!before.isEmpty() && selected_ != before) hide();
            emit changed();
        });
}

// The result points into accounts_, so it must not be kept across a load.
const AccountInfo* ShowPrivateKeyModel::selectedAccount() const
{
    const std::string wanted = selected_.toStdString();
    for (const AccountInfo& account : accounts_)
        if (account.publicKey == wanted) return &account;
    return nullptr;
}

void ShowPrivateKeyModel::choose(const QString& publicKey)
{
    if (isVerifying()) return; // the running check reveals the account it was started for
    selected_ = publicKey;
    hide();
    emit changed();
}

std::vector<ShowPrivateKeyModel::Item> ShowPrivateKeyModel::items() const
{
    std::vector<Item> items;
    for (const AccountInfo& account : accounts_) {
        const QString key = QString::fromStdString(account.publicKey);
        items.push_back({key, QString::fromStdString(account.accountName) + QStringLiteral("  ") + shorten(key), key == selected_});
    }
    return items;
}

QString ShowPrivateKeyModel::menuTitle() const
{
    const AccountInfo* account = selectedAccount();
    return account ? QString::fromStdString(account->accountName) : QStringLiteral("Select wallet account");
}

QString ShowPrivateKeyModel::shortAddress() const
{
    const AccountInfo* account = selectedAccount();
    const QString address = account ? QString::fromStdString(account->publicKey) : selected_;
    return address.isEmpty() ? QStringLiteral("No account selected") : shorten(address);
}

QString ShowPrivateKeyModel::shorten(const QString& address)
{
    // Empty input would give a bare "...", which is why shortAddress() tests for it first.
    return address.left(8) + QStringLiteral("...") + address.right(6);
}

QString ShowPrivateKeyModel::keyText() const
{
    if (!secret_) return {};
    auto text = secret_->reveal();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::function<SecretReveal::Reveal(SecretReveal&, const SecretString&)> ShowPrivateKeyModel::revealer() const
{
    // Only the chosen account: a selection that names no stored account reveals nothing.
    const std::string publicKey = selected_.toStdString();
    // The key is captured by value, so a reload that moves selected_ during the check cannot
    // redirect it.
    return [publicKey](SecretReveal& session, const SecretString& password) {
        return session.revealPrivateKey(password, publicKey);
    };
}

std::pair<QString, QString> ShowPrivateKeyModel::missingAlert() const
{
    return {QStringLiteral("Private Key Missing"), QStringLiteral("No private key was found for the selected account.")};
}

} // namespace kovra
