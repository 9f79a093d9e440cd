/*
 * A change to the record takes the process-wide lock, opens a key scope, loads a copy, edits it in
 * memory and writes it back whole through save. createAccount and importPrivateKey load through
 * recordToChange, which throws on an unreadable record; activate, rename and deleteAccount load
 * through wallets and stop when it yields nothing. Both ways of adding an account derive its
 * public key first, then pass validate and finish in add. The hidden list is a separate stored
 * value, read and written on its own. The private helpers that write do not take the lock and rely
 * on their caller holding it.
 */
#include "Accounts/AccountStore.hpp"

#include <algorithm>
#include <mutex>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Accounts/AccountIdentity.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Accounts/WalletAddress.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Graphemes.hpp"
#include "Keys/Accounts.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/SecretStore.hpp"
#include "Storage/StoredJson.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra {
namespace {

constexpr std::string_view kWallets = "wallets";
constexpr std::string_view kMnemonic = "mnemonic";
constexpr std::string_view kHidden = "hiddenWallets";
constexpr std::string_view kLastUnlocked = "lastWalletUnlocked";

// Uses ICU's root locale so that the result does not change with the device language: under
// Turkish rules "I" would become a dotless letter. Letters beyond ASCII are lowered too, so
// "ÉCOLE" gives "école".
std::string lowercased(std::string_view text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string result;
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

template <typename A, typename B>
bool sameAccount(const A& a, const B& b)
{
    return AccountIdentity::same(a.type, a.publicKey, b.type, b.publicKey);
}

// Held by every call that reads, changes and writes back the record or the hidden list.
std::mutex& changes()
{
    // One mutex for all AccountStore objects, made on first use. It is not recursive, so a method
    // that holds it must not call another method that locks it.
    static std::mutex lock;
    return lock;
}

// Gives both derivation branches of createAccount one result: publicKey holds the address for EVM
// and Ulvar, and the public key for NON-EVM.
struct Derived {
    SecretString privateKey;
    std::string publicKey;
};

} // namespace

AccountStore::AccountStore(std::shared_ptr<const WalletStorage> storage, const Clock& clock)
    : storage_(std::move(storage))
    , clock_(clock)
{
}

std::optional<Wallets> AccountStore::wallets() const
{
    return storage_->get<Wallets>(kWallets);
}

std::vector<std::string> AccountStore::hiddenWallets() const
{
    auto stored = storage_->app().object(kHidden);
    if (!stored || !stored->isArray()) return {};
    std::vector<std::string> hidden;
    for (const Json& key : *stored->array()) {
        // One entry that is not a text empties the whole result: ["a", 5] shows as no hidden
        // wallets. hiddenToChange applies the same test but throws, so such a list is not written
        // over.
        if (!key.string()) return {};
        hidden.push_back(*key.string());
    }
    return hidden;
}

std::optional<AccountInfos> AccountStore::infos() const
{
    auto record = wallets();
    if (!record) return std::nullopt;
    return record->infos(hiddenWallets());
}

std::optional<AccountInfos> AccountStore::readableInfos() const
{
    // A successful quiet read settles it; only an empty result needs the second, strict read,
    // which tells a missing record from an unreadable one.
    if (auto shown = infos()) return shown;
    recordToChange(); // throws when a record is stored but cannot be read
    return std::nullopt;
}

std::vector<std::string> AccountStore::hiddenToChange() const
{
    auto stored = storage_->app().listToChange(kHidden, [](const Json& key) { return key.string() != nullptr; });
    if (!stored) throw AccountError(AccountError::unreadableHidden);
    std::vector<std::string> hidden;
    for (const Json& key : *stored) hidden.push_back(*key.string());
    return hidden;
}

Wallets AccountStore::recordToChange() const
{
    std::optional<SecretBytes> text;
    try {
        text = storage_->secure().read(kWallets);
    } catch (const KeychainError&) {
        throw; // its own sentence says what to do (unlock the keyring, …)
    } catch (const Error&) {
        throw AccountError(AccountError::unreadableAccounts);
    }
    if (!text) return {};
    auto tree = StoredJson::parse(text);
    if (!tree) throw AccountError(AccountError::unreadableAccounts);
    // The parsed tree holds the private keys, so the guard is set before the conversion and covers
    // both the return and the throw.
    JsonWipe wipe(*tree);
    try {
        return Wallets::fromJson(*tree);
    } catch (const std::exception&) {
        throw AccountError(AccountError::unreadableAccounts);
    }
}

void AccountStore::createAccount(std::string_view type, std::string_view name) const
{
    std::lock_guard lock(changes());
    // Declared after the lock and therefore destroyed before it, so the key scope ends while the
    // lock is still held.
    const SecureStore::KeyScope keys(storage_->secure());
    Wallets record = recordToChange();
    const std::string_view failure = type == AccountTypes::EVM ? AccountError::invalidPrivateKey : AccountError::createFailed;

    auto stored = storage_->secure().object(kMnemonic);
    if (!stored || !stored->string()) throw AccountError(failure);
    // The phrase moves into a SecretString and the JSON copy is wiped straight away, before a
    // failing derivation can leave the function.
    const SecretString mnemonic(*stored->string());
    stored->wipe();

    Derived derived;
    try {
        const auto& list = record.list(type);
        if (type == AccountTypes::nonEVM) {
            auto account = Accounts::solana(mnemonic.reveal(), static_cast<int64_t>(list.size()));
            derived = {std::move(account.privateKey), std::move(account.publicKey)};
        } else {
            // Only phrase-derived entries count here, while the NON-EVM branch counts the whole
            // list. With two phrase-derived entries and one imported, this gives index 2 and the
            // other branch index 3; an empty list gives 0 in both.
            auto index = std::count_if(list.begin(), list.end(), [](const auto& a) { return a.createdFromSeed; });
            auto account = Accounts::evm(mnemonic.reveal(), static_cast<int64_t>(index));
            derived = {std::move(account.privateKey), std::move(account.address)};
        }
    } catch (const Error&) {
        throw AccountError(failure);
    }

    validate(record, type, name, derived.publicKey, true);

    WalletAccount account;
    account.privateKey = std::move(derived.privateKey);
    account.publicKey = std::move(derived.publicKey);
    account.accountName = std::string(name);
    account.type = std::string(type);
    account.createdAt = nowMs();
    account.icon = ChainCatalog::accountIcon(type);
    account.createdFromSeed = true;
    add(std::move(account), std::move(record));
}

void AccountStore::importPrivateKey(std::string_view type, const SecretString& privateKey, std::string_view name,
                                    bool createdFromSeed) const
{
    std::lock_guard lock(changes());
    const SecureStore::KeyScope keys(storage_->secure());
    if (name.empty()) throw AccountError(AccountError::invalidPrivateKey);
    Wallets record = recordToChange();

    // Signing reads the stored text as it stands, so a pasted key keeps no blanks around it.
    const std::string_view entered = Blanks::trim(privateKey.reveal());
    std::string publicKey;
    // Deriving the public key is also the check on the entered text: a key the derivation refuses
    // ends here, before anything is written.
    try {
        if (type == AccountTypes::nonEVM) publicKey = Accounts::solana(entered).publicKey;
        else publicKey = Accounts::evm(entered).address;
    } catch (const Error&) {
        throw AccountError(AccountError::invalidPrivateKey);
    }

    validate(record, type, name, publicKey, false);

    WalletAccount account;
    account.privateKey = SecretString(entered);
    account.publicKey = std::move(publicKey);
    account.accountName = std::string(name);
    account.type = std::string(type);
    account.createdAt = nowMs();
    account.icon = ChainCatalog::accountIcon(type);
    account.createdFromSeed = createdFromSeed;
    add(std::move(account), std::move(record));
}

void AccountStore::validate(const Wallets& record, std::string_view type, std::string_view name,
                            std::string_view publicKey, bool creating) const
{
    // The name is tested before the key, so a taken name ends the call without touching the
    // record. It is compared exactly and only within the type's list, whereas rename ignores case
    // and looks through every list. A blank name skips the test.
    const auto& list = record.list(type);
    const std::string_view trimmedName = Graphemes::trimWhitespace(name);
    if (!trimmedName.empty()) {
        for (const auto& account : list)
            if (account.accountName == trimmedName) throw AccountError(AccountError::nameExists);
    }

    auto match = std::find_if(list.begin(), list.end(),
                              [&](const WalletAccount& account) { return WalletAddress::same(account.publicKey, publicKey); });
    if (match == list.end()) return;

    if (creating) {
        // The phrase has reached a key the user imported: it now counts as phrase-derived, so the
        // next creation moves on to the following index.
        Wallets changed = wallets().value_or(record);
        auto& accounts = changed.list(type);
        auto same = std::find_if(accounts.begin(), accounts.end(),
                                 [&](const WalletAccount& account) { return account.publicKey == match->publicKey; });
        if (same != accounts.end()) {
            // Example for EVM: with one phrase-derived entry and an imported key equal to index 1,
            // the count gives index 1 and lands here. Marking the entry raises the count to 2, so
            // the next call derives index 2.
            same->createdFromSeed = true;
            // ACTIVE is a copy and not a reference into the list, so the mark has to be set there
            // as well.
            if (changed.ACTIVE && sameAccount(*changed.ACTIVE, *same)) changed.ACTIVE = *same;
        }
        // A failed save loses only the mark: the caller gets accountExists either way, and the
        // next creation on an unchanged list meets the same key and tries again.
        try {
            save(changed);
        } catch (const Error&) {
        }
    }
    throw AccountError(AccountError::accountExists);
}

void AccountStore::add(WalletAccount account, Wallets record) const
{
    record.list(account.type).push_back(account);
    // Has to come before the move into ACTIVE, which leaves account without its texts. The record
    // is not saved yet at this point, so an error thrown from here means the account was not
    // added.
    saveNativeTokens(account.publicKey, account.type);
    record.ACTIVE = std::move(account);
    save(record);
    try {
        storage_->app().setObject(kLastUnlocked, Json(static_cast<long long>(nowMs())));
    } catch (const std::exception&) {
        // Informational only: the account is added, and is never reported as not added.
    }
}

void AccountStore::saveNativeTokens(std::string_view publicKey, std::string_view type) const
{
    // The rpc URL is part of a token table's key, so EVM goes through the user's overrides and own
    // networks to reach the tables those endpoints use.
    const JsonArray networks = type == AccountTypes::EVM ? ChainCatalog::evmChains(*storage_) : ChainCatalog::chains(type);
    std::vector<std::pair<std::string, Json>> natives;
    for (const Json& network : networks) {
        const Json* native = network.find("nativeToken");
        if (!native || !native->isObject() || native->find("isNative") == nullptr ||
            native->find("isNative")->boolean() != true || !native->find("symbol") || !native->find("symbol")->string())
            continue;
        const Json* environments = network.find("environment");
        // One environment that is not an object drops the whole network, while an environment that
        // merely lacks a text rpc is skipped alone in the loop below.
        if (!environments || !environments->isObject() ||
            !std::all_of(environments->object()->begin(), environments->object()->end(),
                         [](const JsonMember& member) { return member.value.isObject(); }))
            continue;
        const Json* symbol = network.find("symbol");
        const std::string networkSymbol = symbol && symbol->string() ? *symbol->string() : std::string();
        for (const JsonMember& environment : *environments->object()) {
            const Json* rpc = environment.value.find("rpc");
            if (!rpc || !rpc->string()) continue;
            // A network with Mainnet and Testnet endpoints yields two rows: same public key,
            // symbol and native token, but a different rpc and so a different key.
            natives.emplace_back(TokenTables::key(publicKey, networkSymbol, *rpc->string()), *native);
        }
    }
    // Every table in one append: a table that cannot be read is left as it is (the native row is a
    // convenience, and the account is added all the same).
    TokenTables::addNativeRows(*storage_, natives);
}

void AccountStore::activate(const AccountInfo& account) const
{
    std::lock_guard lock(changes());
    const SecureStore::KeyScope keys(storage_->secure());
    auto record = wallets();
    if (!record) return;
    const auto& list = record->list(account.type);
    // Type and key are matched together because an EVM and an Ulvar account can share one address.
    auto stored = std::find_if(list.begin(), list.end(), [&](const WalletAccount& entry) { return sameAccount(entry, account); });
    record->ACTIVE = stored != list.end() ? *stored : WalletAccount::keyless(account);
    save(*record);
}

void AccountStore::rename(const AccountInfo& account, std::string_view name) const
{
    std::lock_guard lock(changes());
    const SecureStore::KeyScope keys(storage_->secure());
    const std::string trimmed(Graphemes::trimWhitespace(name));
    if (trimmed.empty()) throw AccountError(AccountError::emptyName);
    auto record = wallets();
    if (!record) throw AccountError(AccountError::invalidAccount);

    const std::string wanted = lowercased(trimmed);
    for (const auto& other : record->all()) {
        // Skips the account itself and also its twin of another type, so the two may carry the
        // same name. Against the others, "main" is refused when "Main " exists.
        if (other.publicKey == account.publicKey) continue;
        if (lowercased(Graphemes::trimWhitespace(other.accountName)) == wanted) throw AccountError(AccountError::nameTaken);
    }
    for (auto& entry : record->list(account.type))
        if (entry.publicKey == account.publicKey) entry.accountName = trimmed;
    // The active copy is separate from the list entry and would keep showing the old name.
    if (record->ACTIVE && sameAccount(*record->ACTIVE, account)) record->ACTIVE->accountName = trimmed;
    save(*record);
}

void AccountStore::toggleHidden(const AccountInfo& account) const
{
    std::lock_guard lock(changes());
    // Only the hidden list changes here, not the record with the keys, so no key scope is opened.
    auto hidden = hiddenToChange();
    auto found = std::find(hidden.begin(), hidden.end(), account.publicKey);
    if (found != hidden.end()) hidden.erase(found);
    else hidden.push_back(account.publicKey);
    storeHidden(hidden);
}

void AccountStore::deleteAccount(const AccountInfo& account) const
{
    std::lock_guard lock(changes());
    const SecureStore::KeyScope keys(storage_->secure());
    auto record = wallets();
    if (!record) return;
    // Read before the record is saved, so that a throw leaves both stored values as they were.
    auto hidden = hiddenToChange();
    const auto removed = std::erase_if(record->list(account.type),
                                       [&](const WalletAccount& entry) { return entry.publicKey == account.publicKey; });
    // The entry is gone only from the local copy, so throwing here keeps the stored account. The
    // test on removed matters: when nothing matched, an already empty record is not reported as
    // the last account.
    if (removed > 0 && record->all().empty()) throw AccountError(AccountError::onlyAccount);
    if (record->ACTIVE && sameAccount(*record->ACTIVE, account)) {
        auto remaining = record->all();
        if (remaining.empty()) record->ACTIVE.reset();
        else record->ACTIVE = remaining.front();
    }
    save(*record);

    // The hidden list holds bare public keys: the other-type twin of the account keeps its place.
    const auto all = record->all();
    if (std::none_of(all.begin(), all.end(), [&](const WalletAccount& entry) { return entry.publicKey == account.publicKey; }))
        std::erase(hidden, account.publicKey);
    storeHidden(hidden);
}

// Replaces the whole stored record, so the caller must have held the lock since it read that
// record; otherwise a change made in between would be lost.
void AccountStore::save(const Wallets& record) const
{
    storage_->set(kWallets, record);
}

void AccountStore::storeHidden(const std::vector<std::string>& hidden) const
{
    // An emptied list is stored as an empty array, not removed.
    JsonArray keys(hidden.begin(), hidden.end());
    storage_->app().setObject(kHidden, Json(std::move(keys)));
}

} // namespace kovra
