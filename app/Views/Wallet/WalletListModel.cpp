#include "Views/Wallet/WalletListModel.hpp"

#include <algorithm>

#include <QThreadPool>

#include "Accounts/AccountIdentity.hpp"
#include "Accounts/AccountStore.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "Base/UserSentence.hpp"
#include "Encoding/Blanks.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/SecretStore.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The sentence of a failed read of the accounts: the keychain's own (it says what to do), else
// one of ours.
std::string failure(std::exception_ptr error)
{
    constexpr std::string_view unreadable = "Your saved accounts could not be read.";
    try {
        if (error) std::rethrow_exception(error);
    } catch (const KeychainError& caught) {
        return caught.what();
    } catch (const std::exception&) {
    }
    return std::string(unreadable);
}

} // namespace

struct WalletListModel::Snapshot {
    std::optional<Wallets> record;
    std::vector<std::string> hidden;
};

struct WalletListModel::Outcome {
    std::optional<std::string> error;       // the alert's sentence
    std::optional<WalletAccount> activated; // the account the change made the active one
    Snapshot snapshot;
};

// What the store holds, without the keys. No record keeps the list as it is; a record that cannot
// be read throws.
WalletListModel::Snapshot WalletListModel::snapshotOf(const AccountStore& store)
{
    Snapshot snapshot{store.wallets(), store.hiddenWallets()};
    if (!snapshot.record) store.readableWallets();
    if (snapshot.record) snapshot.record = snapshot.record->withoutKeys();
    return snapshot;
}

WalletListModel::WalletListModel(WalletHost& app, QThreadPool* pool, QObject* parent)
    : QObject(parent), app_(app), read_(this, pool ? pool : QThreadPool::globalInstance()),
      change_(this, pool ? pool : QThreadPool::globalInstance())
{
    const QVariant wanted = app_.routeState().value(QStringLiteral("returnTo"));
    returnTo_ = wanted.typeId() == QMetaType::QString ? wanted.toString() : QStringLiteral("/wallet");
    load();
}

// Derived values.

std::vector<WalletAccount> WalletListModel::filter(const std::vector<WalletAccount>& wallets,
                                                   const std::vector<std::string>& hidden, const QString& search,
                                                   bool showHidden)
{
    const QString wanted = search.toLower();
    std::vector<WalletAccount> shown;
    for (const WalletAccount& account : wallets) {
        const bool isHidden = std::find(hidden.begin(), hidden.end(), account.publicKey) != hidden.end();
        const bool matches = wanted.isEmpty() || text(account.accountName).toLower().contains(wanted) ||
                             text(account.publicKey).toLower().contains(wanted);
        if (matches && isHidden == showHidden) shown.push_back(account);
    }
    return shown;
}

std::vector<WalletAccount> WalletListModel::visible() const
{
    return filter(wallets_, hidden_, search_, showHidden_);
}

bool WalletListModel::isHidden(const WalletAccount& account) const
{
    return std::find(hidden_.begin(), hidden_.end(), account.publicKey) != hidden_.end();
}

bool WalletListModel::isActive(const WalletAccount& account) const
{
    if (const auto& active = app_.account()) return AccountIdentity::same(active->type, active->publicKey, account.type, account.publicKey);
    return app_.publicKey() == account.publicKey;
}

QString WalletListModel::deleteRefusal(const WalletAccount& account) const
{
    const bool listed = std::any_of(wallets_.begin(), wallets_.end(), [&](const WalletAccount& entry) {
        return AccountIdentity::same(entry.type, entry.publicKey, account.type, account.publicKey);
    });
    if (listed && wallets_.size() == 1) return text(std::string(AccountError::onlyAccount));
    return {};
}

bool WalletListModel::canSave() const
{
    return !Blanks::trim(renameValue_.toStdString()).empty();
}

QString WalletListModel::deleteMessage() const
{
    const QString name = deleting_ ? text(deleting_->accountName) : QString();
    return QStringLiteral("This removes \"") + name +
           QStringLiteral("\" from this device. Make sure you have backed up its private key or recovery phrase.");
}

QString WalletListModel::shortAddress(const std::string& publicKey)
{
    return text(WalletTokens::truncate(publicKey, 8, 6));
}

// State.

void WalletListModel::setSearch(const QString& value)
{
    if (value == search_) return;
    search_ = value;
    emit changed();
}

void WalletListModel::toggleShowHidden()
{
    showHidden_ = !showHidden_;
    emit changed();
}

void WalletListModel::setRenameValue(const QString& value)
{
    if (value == renameValue_) return;
    renameValue_ = value;
    emit changed();
}

// Reads and changes.

void WalletListModel::apply(Snapshot snapshot)
{
    // Without a readable record the list keeps what it showed.
    if (snapshot.record) wallets_ = snapshot.record->all();
    hidden_ = std::move(snapshot.hidden);
    loading_ = false;
    loadError_.clear();
}

void WalletListModel::load()
{
    auto session = app_.session();
    if (!session) {
        loading_ = false;
        emit changed();
        return;
    }
    read_.run(
        QStringLiteral("load"),
        [session] { return snapshotOf(session->accounts()); },
        [this](Snapshot snapshot) {
            apply(std::move(snapshot));
            emit changed();
        },
        [this](std::exception_ptr error) {
            loading_ = false;
            loadError_ = text(failure(error));
            emit changed();
        });
}

void WalletListModel::change(std::function<void(Outcome&)> work, std::function<void(Outcome&)> applied)
{
    auto session = app_.session();
    if (!session || busy_) return;
    busy_ = true;
    // A read started before would answer with the list as it was.
    read_.cancel();
    emit changed();
    change_.run(
        QStringLiteral("change"),
        [session, work = std::move(work)]() -> Outcome {
            Outcome outcome;
            work(outcome);
            outcome.snapshot = snapshotOf(session->accounts());
            return outcome;
        },
        [this, applied = std::move(applied)](Outcome outcome) {
            busy_ = false;
            apply(std::move(outcome.snapshot));
            applied(outcome);
            emit changed();
        },
        [this](std::exception_ptr) {
            busy_ = false;
            emit changed();
            load();
        });
}

void WalletListModel::select(const WalletAccount& account)
{
    auto session = app_.session();
    if (!session) {
        app_.changeActiveAccount(account);
        navigate(returnTo_);
        return;
    }
    change(
        [session, account](Outcome&) {
            try {
                session->activate(account);
            } catch (const std::exception&) {
                // The application follows the choice even when the lists could not record it.
            }
        },
        [this, account](Outcome&) {
            app_.adoptActiveAccount(account);
            navigate(returnTo_);
        });
}

void WalletListModel::copy(const QString& address)
{
    if (copyText) copyText(address);
    app_.raiseAlert(QStringLiteral("Copied"), QStringLiteral("Wallet address copied to clipboard."));
}

void WalletListModel::toggleHidden(const WalletAccount& account)
{
    auto session = app_.session();
    change(
        [session, account](Outcome& outcome) {
            try {
                session->accounts().toggleHidden(account);
            } catch (const std::exception& error) {
                outcome.error = userSentence(error, "Failed to update the hidden accounts.");
            }
        },
        [this](Outcome& outcome) {
            if (outcome.error) app_.raiseAlert(QStringLiteral("Error"), text(*outcome.error));
        });
}

void WalletListModel::startRename(const WalletAccount& account)
{
    renameValue_ = text(account.accountName);
    renaming_ = IdentifiedAccount{account};
    emit changed();
}

void WalletListModel::cancelRename()
{
    renaming_.reset();
    emit changed();
}

void WalletListModel::rename()
{
    auto session = app_.session();
    if (!renaming_ || !session || busy_) return;
    const WalletAccount account = renaming_->account;
    const std::string value = renameValue_.toStdString();
    const bool active = isActive(account);
    change(
        [session, account, value, active](Outcome& outcome) {
            try {
                session->accounts().rename(account, value);
            } catch (const std::exception& error) {
                outcome.error = userSentence(error, "Failed to update account name.");
                return;
            }
            if (!active) return;
            // The active account carries its new name in the model and the stored choice.
            const Wallets record = session->accounts().wallets().value_or(Wallets{});
            for (const WalletAccount& stored : record.list(account.type)) {
                if (stored.publicKey != account.publicKey) continue;
                try {
                    session->activate(stored);
                } catch (const std::exception&) {
                }
                outcome.activated = stored;
                break;
            }
        },
        [this](Outcome& outcome) {
            if (outcome.error) {
                app_.raiseAlert(QStringLiteral("Error"), text(*outcome.error));
                return;
            }
            if (outcome.activated) app_.adoptActiveAccount(*outcome.activated);
            renaming_.reset();
            renameValue_.clear();
            app_.raiseAlert(QStringLiteral("Success"), QStringLiteral("Account name updated."));
        });
}

void WalletListModel::startDelete(const WalletAccount& account)
{
    if (!deleteRefusal(account).isEmpty()) return;
    deleting_ = account;
    emit changed();
}

void WalletListModel::cancelDelete()
{
    deleting_.reset();
    emit changed();
}

void WalletListModel::confirmDelete()
{
    auto session = app_.session();
    if (!deleting_ || busy_) return;
    const WalletAccount account = *std::exchange(deleting_, std::nullopt);
    if (!session) {
        emit changed();
        return;
    }
    change(
        [session, account](Outcome& outcome) {
            const auto before = session->accounts().wallets();
            const bool wasActive = before && before->ACTIVE && before->ACTIVE->publicKey == account.publicKey;
            try {
                session->accounts().deleteAccount(account);
            } catch (const std::exception& error) {
                outcome.error = userSentence(error, "Failed to delete account.");
                return;
            }
            if (!wasActive) return;
            // The store has made the first remaining account the active one.
            if (auto after = session->accounts().wallets(); after && after->ACTIVE) {
                try {
                    session->activate(*after->ACTIVE);
                } catch (const std::exception&) {
                }
                outcome.activated = after->ACTIVE;
            }
        },
        [this](Outcome& outcome) {
            if (outcome.activated) app_.adoptActiveAccount(*outcome.activated);
            if (outcome.error) app_.raiseAlert(QStringLiteral("Error"), text(*outcome.error));
        });
}

void WalletListModel::back()
{
    navigate(QStringLiteral("/wallet"));
}

void WalletListModel::navigate(const QString& path)
{
    if (app_.state() != AuthSession::State::unlocked) return;
    app_.go(path, false, {});
}

} // namespace kovra
