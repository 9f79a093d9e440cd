/*
 * Holds the account list as a copy of the store and lets no user action edit that copy directly:
 * the store is changed, then read again. load() fetches a Snapshot on the pool and apply() puts it
 * in. Selecting, hiding, renaming and deleting go through change(), whose worker talks to the
 * AccountsPort and fills an Outcome; back on the main thread apply() takes the fresh list before
 * the action's own follow-up runs. busy_ admits one change at a time. Workers capture copies and
 * the shared port, never the model or the host.
 */
#include "Views/Wallet/WalletListModel.hpp"

#include <algorithm>

#include <QThreadPool>

#include "Accounts/AccountIdentity.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "Base/UserSentence.hpp"
#include "Encoding/Blanks.hpp"
#include "Session/AccountsPort.hpp"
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
        // Rethrowing gets at the type behind the exception_ptr; a null pointer throws nothing and
        // falls through to the fixed sentence.
        if (error) std::rethrow_exception(error);
    } catch (const KeychainError& caught) {
        return caught.what();
    } catch (const std::exception&) {
    }
    return std::string(unreadable);
}

} // namespace

// An empty record differs from a record with no accounts: the first leaves the shown list alone,
// the second empties it.
struct WalletListModel::Snapshot {
    std::optional<AccountInfos> record;
};

// Filled on the pool and read on the main thread, so a worker can report back without touching the
// model.
struct WalletListModel::Outcome {
    std::optional<std::string> error;       // the alert's sentence
    std::optional<AccountInfo> activated; // the account the change made the active one
    Snapshot snapshot;
};

// What the store holds (it comes without keys). No record keeps the list as it is; a record that
// cannot be read throws.
WalletListModel::Snapshot WalletListModel::snapshotOf(const AccountsPort& accounts)
{
    return {accounts.readableList()};
}

WalletListModel::WalletListModel(WalletHost& host, QThreadPool* pool, QObject* parent)
    : QObject(parent), host_(host), read_(this, pool ? pool : QThreadPool::globalInstance()),
      change_(this, pool ? pool : QThreadPool::globalInstance())
{
    // Read once here, so a later change of the route state does not alter where select() leads.
    // The type is checked because toString() would also turn a number into a path.
    const QVariant wanted = host_.routeState().value(QStringLiteral("returnTo"));
    returnTo_ = wanted.typeId() == QMetaType::QString ? wanted.toString() : QStringLiteral("/wallet");
    load();
}

// Derived values.

std::vector<AccountInfo> WalletListModel::filter(const std::vector<AccountInfo>& wallets,
                                                   const std::vector<std::string>& hidden, const QString& search,
                                                   bool showHidden)
{
    // Both sides are lowered, so "AB" finds "Abbey" and "0xab12". An empty search matches every
    // account and leaves the decision to the hidden test.
    const QString wanted = search.toLower();
    std::vector<AccountInfo> shown;
    for (const AccountInfo& account : wallets) {
        // Hiding goes by key alone, so twin accounts that share a key appear and vanish together.
        const bool isHidden = std::find(hidden.begin(), hidden.end(), account.publicKey) != hidden.end();
        const bool matches = wanted.isEmpty() || text(account.accountName).toLower().contains(wanted) ||
                             text(account.publicKey).toLower().contains(wanted);
        // With 5 accounts of which 2 are hidden, and no search, showHidden false gives 3 and true
        // gives 2, not 5.
        if (matches && isHidden == showHidden) shown.push_back(account);
    }
    return shown;
}

std::vector<AccountInfo> WalletListModel::visible() const
{
    return filter(wallets_, hidden_, search_, showHidden_);
}

bool WalletListModel::isHidden(const AccountInfo& account) const
{
    return std::find(hidden_.begin(), hidden_.end(), account.publicKey) != hidden_.end();
}

bool WalletListModel::isActive(const AccountInfo& account) const
{
    if (const auto& active = host_.account()) return AccountIdentity::same(active->type, active->publicKey, account.type, account.publicKey);
    // Reached only without an active account. An empty optional equals no key, so if the host has
    // no key either, no row is marked.
    return host_.publicKey() == account.publicKey;
}

QString WalletListModel::deleteRefusal(const AccountInfo& account) const
{
    const bool listed = std::any_of(wallets_.begin(), wallets_.end(), [&](const AccountInfo& entry) {
        return AccountIdentity::same(entry.type, entry.publicKey, account.type, account.publicKey);
    });
    // A listed account is refused at a size of 1 and allowed from 2 on; one missing from the list
    // is not refused here.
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
    // A 42-character address keeps 14 characters and loses the 28 between them.
    return text(WalletTokens::truncate(publicKey, 8, 6));
}

// State.

void WalletListModel::setSearch(const QString& value)
{
    // An unchanged value emits nothing, so a field that is refilled on changed() and reports its
    // text back does not loop.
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
    if (snapshot.record) {
        wallets_ = snapshot.record->all();
        // Rebuilt from the flags instead of added to, or an account the user has unhidden would
        // stay in the list.
        hidden_.clear();
        // Twin accounts of one key share their address, and the hidden list holds it once.
        for (const AccountInfo& account : wallets_)
            if (account.hidden && std::find(hidden_.begin(), hidden_.end(), account.publicKey) == hidden_.end())
                hidden_.push_back(account.publicKey);
    }
    // Settled without a record too: the store has answered, so the waiting and any earlier error
    // are over.
    loading_ = false;
    loadError_.clear();
}

void WalletListModel::load()
{
    auto accounts = host_.accounts();
    if (!accounts) {
        // With no store to ask, no answer will come to end the loading, so it ends here.
        loading_ = false;
        emit changed();
        return;
    }
    // loading_ is not raised again, so a repeated load keeps the old rows until its answer
    // replaces them.
    read_.run(
        QStringLiteral("load"),
        [accounts] { return snapshotOf(*accounts); },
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
    auto accounts = host_.accounts();
    // A change asked for while another runs is dropped, not queued.
    if (!accounts || busy_) return;
    busy_ = true;
    // A read started before would answer with the list as it was.
    read_.cancel();
    emit changed();
    change_.run(
        QStringLiteral("change"),
        [accounts, work = std::move(work)]() -> Outcome {
            Outcome outcome;
            work(outcome);
            // Taken in the same task after the work, so it includes the change. The actions catch
            // a refused store call themselves, which is why this line is reached after one as
            // well.
            outcome.snapshot = snapshotOf(*accounts);
            return outcome;
        },
        [this, applied = std::move(applied)](Outcome outcome) {
            // Cleared before the follow-up and the signal, so both find the model idle.
            busy_ = false;
            apply(std::move(outcome.snapshot));
            applied(outcome);
            emit changed();
        },
        [this](std::exception_ptr) {
            busy_ = false;
            emit changed();
            // The read under way was cancelled when the change began; without a new one a first
            // load could stay unanswered and loading_ true.
            load();
        });
}

void WalletListModel::select(const AccountInfo& account)
{
    auto accounts = host_.accounts();
    // change() does nothing without a port, so here the switch goes through the host alone.
    if (!accounts) {
        host_.changeActiveAccount(account);
        navigate(returnTo_);
        return;
    }
    change(
        [accounts, account](Outcome&) {
            try {
                accounts->activate(account);
            } catch (const std::exception&) {
                // The application follows the choice even when the lists could not record it.
            }
        },
        [this, account](Outcome&) {
            // Adopted before navigating, so that the page being opened finds the new account in
            // place.
            host_.adoptActiveAccount(account);
            navigate(returnTo_);
        });
}

void WalletListModel::copy(const QString& address)
{
    if (copyText) copyText(address);
    host_.raiseAlert(QStringLiteral("Copied"), QStringLiteral("Wallet address copied to clipboard."));
}

void WalletListModel::toggleHidden(const AccountInfo& account)
{
    // May be null: change() asks for the port itself and returns before the work could use this
    // one.
    auto accounts = host_.accounts();
    change(
        [accounts, account](Outcome& outcome) {
            try {
                accounts->toggleHidden(account);
            } catch (const std::exception& error) {
                outcome.error = userSentence(error, "Failed to update the hidden accounts.");
            }
        },
        [this](Outcome& outcome) {
            if (outcome.error) host_.raiseAlert(QStringLiteral("Error"), text(*outcome.error));
        });
}

void WalletListModel::startRename(const AccountInfo& account)
{
    // Set before changed() goes out, so the sheet opens with the present name.
    renameValue_ = text(account.accountName);
    renaming_ = IdentifiedAccount{account};
    emit changed();
}

void WalletListModel::cancelRename()
{
    // Closes the sheet only. A rename already handed to the pool runs on, as it holds its own
    // copies.
    renaming_.reset();
    emit changed();
}

void WalletListModel::rename()
{
    auto accounts = host_.accounts();
    if (!renaming_ || !accounts || busy_) return;
    const AccountInfo account = renaming_->account;
    const std::string value = renameValue_.toStdString();
    // Decided here because the host belongs to the main thread and the worker may not ask it.
    const bool active = isActive(account);
    change(
        [accounts, account, value, active](Outcome& outcome) {
            try {
                accounts->rename(account, value);
            } catch (const std::exception& error) {
                outcome.error = userSentence(error, "Failed to update account name.");
                return;
            }
            if (!active) return;
            // The active account carries its new name in the model and the stored choice.
            const AccountInfos record = accounts->list().value_or(AccountInfos{});
            // Only the list of the account's own type is searched: a twin under another type has
            // the same key but its own name.
            for (const AccountInfo& stored : record.list(account.type)) {
                if (stored.publicKey != account.publicKey) continue;
                // The new name is already stored by now, so a failure to record the choice is not
                // reported and the host still adopts the account.
                try {
                    accounts->activate(stored);
                } catch (const std::exception&) {
                }
                outcome.activated = stored;
                break;
            }
        },
        [this](Outcome& outcome) {
            if (outcome.error) {
                // Returning here leaves renaming_ and the typed name as they are, so the sheet
                // stays open for another try.
                host_.raiseAlert(QStringLiteral("Error"), text(*outcome.error));
                return;
            }
            if (outcome.activated) host_.adoptActiveAccount(*outcome.activated);
            renaming_.reset();
            renameValue_.clear();
            host_.raiseAlert(QStringLiteral("Success"), QStringLiteral("Account name updated."));
        });
}

void WalletListModel::startDelete(const AccountInfo& account)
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
    auto accounts = host_.accounts();
    // Tested before the account is taken out below; otherwise a confirmation given during another
    // change would be lost without deleting anything.
    if (!deleting_ || busy_) return;
    // Taking the account out closes the confirmation at once and makes a second confirm return
    // above.
    const AccountInfo account = *std::exchange(deleting_, std::nullopt);
    if (!accounts) {
        emit changed();
        return;
    }
    change(
        [accounts, account](Outcome& outcome) {
            // Read before the deletion, since afterwards the record no longer tells which account
            // had been active.
            const auto before = accounts->list();
            const bool wasActive = before && before->ACTIVE && before->ACTIVE->publicKey == account.publicKey;
            try {
                accounts->deleteAccount(account);
            } catch (const std::exception& error) {
                outcome.error = userSentence(error, "Failed to delete account.");
                return;
            }
            if (!wasActive) return;
            // The store has made the first remaining account the active one.
            if (auto after = accounts->list(); after && after->ACTIVE) {
                try {
                    accounts->activate(*after->ACTIVE);
                } catch (const std::exception&) {
                }
                // Set even if activate() failed, so the host does not stay on the deleted account.
                outcome.activated = after->ACTIVE;
            }
        },
        [this](Outcome& outcome) {
            if (outcome.activated) host_.adoptActiveAccount(*outcome.activated);
            if (outcome.error) host_.raiseAlert(QStringLiteral("Error"), text(*outcome.error));
        });
}

void WalletListModel::back()
{
    navigate(QStringLiteral("/wallet"));
}

void WalletListModel::navigate(const QString& path)
{
    // select() gets here only after its pool work, and the application may have been locked
    // meanwhile; the route is then left alone.
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(path, false, {});
}

} // namespace kovra
