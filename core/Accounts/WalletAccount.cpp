/*
 * Turns accounts into their stored JSON form and back, and makes the views of them that carry no
 * key. Reading is strict: an error in one account passes up through the list helper and
 * Wallets::fromJson, so a caller gets a complete record or an exception. info drops the private
 * key, and keyless builds an entry back from such a view with the key left at its default.
 */
#include "Accounts/WalletAccount.hpp"

#include <algorithm>
#include <utility>

namespace kovra {
namespace {

// Checking the type here lets callers dereference the typed accessor without a null test. The
// reference points into `object`, which must outlive it. The message leaves out the value, which
// may be a private key.
const Json& member(const Json& object, std::string_view key, Json::Type type, std::string_view record)
{
    const Json* value = object.find(key);
    if (!value || value->type() != type)
        throw JsonError(std::string(record) + ": missing or mistyped \"" + std::string(key) + "\"");
    return *value;
}

std::vector<WalletAccount> accounts(const Json& value, std::string_view key)
{
    const JsonArray& items = *member(value, key, Json::Type::array, "wallets").array();
    std::vector<WalletAccount> result;
    result.reserve(items.size());
    for (const Json& item : items) result.push_back(WalletAccount::fromJson(item));
    return result;
}

Json array(const std::vector<WalletAccount>& accounts)
{
    JsonArray items;
    items.reserve(accounts.size());
    for (const auto& account : accounts) items.push_back(account.toJson());
    return items;
}

} // namespace

WalletAccount WalletAccount::fromJson(const Json& value)
{
    if (!value.isObject()) throw JsonError("account: not an object");
    constexpr std::string_view record = "account";
    WalletAccount account;
    account.privateKey = SecretString(*member(value, "privateKey", Json::Type::string, record).string());
    account.publicKey = *member(value, "publicKey", Json::Type::string, record).string();
    account.accountName = *member(value, "accountName", Json::Type::string, record).string();
    account.type = *member(value, "type", Json::Type::string, record).string();
    // The number type also admits fractions, so a value such as 1.5 passes member and is refused
    // by the test below.
    auto createdAt = member(value, "createdAt", Json::Type::number, record).exactInt64();
    if (!createdAt) throw JsonError("account: \"createdAt\" is not an integer");
    account.createdAt = *createdAt;
    account.icon = *member(value, "icon", Json::Type::string, record).string();
    account.createdFromSeed = *member(value, "createdFromSeed", Json::Type::boolean, record).boolean();
    return account;
}

AccountInfo WalletAccount::info(bool hidden) const
{
    // Values are matched by position, so a new or moved AccountInfo member needs the same change
    // here; swapped strings would still compile.
    return {publicKey, accountName, type, createdAt, icon, createdFromSeed, hidden};
}

WalletAccount WalletAccount::keyless(const AccountInfo& info)
{
    // The hidden mark has no field here, so it's lost along with the key when an account goes
    // through info and back.
    WalletAccount account;
    account.publicKey = info.publicKey;
    account.accountName = info.accountName;
    account.type = info.type;
    account.createdAt = info.createdAt;
    account.icon = info.icon;
    account.createdFromSeed = info.createdFromSeed;
    return account;
}

Json WalletAccount::toJson() const
{
    JsonObject object;
    object.reserve(7);
    // From here the JSON holds the key in plain text and needs the same care as the key.
    object.set("privateKey", Json(privateKey.reveal()));
    object.set("publicKey", publicKey);
    object.set("accountName", accountName);
    object.set("type", type);
    object.set("createdAt", Json(static_cast<long long>(createdAt)));
    object.set("icon", icon);
    object.set("createdFromSeed", createdFromSeed);
    return object;
}

std::vector<WalletAccount>& Wallets::list(std::string_view type)
{
    if (type == AccountTypes::EVM) return EVM;
    if (type == AccountTypes::Ulvar) return Ulvar;
    // An unknown type lands here without an error, so callers must check the type themselves if it
    // matters.
    return nonEVM;
}

const std::vector<WalletAccount>& Wallets::list(std::string_view type) const
{
    // The cast holds only while the other overload just picks a member and changes nothing.
    return const_cast<Wallets&>(*this).list(type);
}

AccountInfos Wallets::infos(const std::vector<std::string>& hidden) const
{
    auto info = [&](const WalletAccount& account) {
        return account.info(std::find(hidden.begin(), hidden.end(), account.publicKey) != hidden.end());
    };
    AccountInfos shown;
    // The first pair spells out its type so that the braced ones after it can take the same.
    for (const auto& [from, to] : {std::pair{&EVM, &shown.EVM}, {&Ulvar, &shown.Ulvar}, {&nonEVM, &shown.nonEVM}}) {
        to->reserve(from->size());
        for (const WalletAccount& account : *from) to->push_back(info(account));
    }
    // ACTIVE is held as its own copy, so it needs its own hidden mark.
    if (ACTIVE) shown.ACTIVE = info(*ACTIVE);
    return shown;
}

std::vector<WalletAccount> Wallets::all() const
{
    std::vector<WalletAccount> result;
    result.reserve(EVM.size() + Ulvar.size() + nonEVM.size());
    for (const auto* accounts : {&EVM, &Ulvar, &nonEVM})
        result.insert(result.end(), accounts->begin(), accounts->end());
    return result;
}

Wallets Wallets::fromJson(const Json& value)
{
    if (!value.isObject()) throw JsonError("wallets: not an object");
    Wallets wallets;
    wallets.Ulvar = accounts(value, "Ulvar");
    wallets.EVM = accounts(value, "EVM");
    wallets.nonEVM = accounts(value, "NON-EVM");
    // Missing and null both mean no active account; anything else must be a full account, or the
    // whole read fails.
    if (const Json* active = value.find("ACTIVE"); active && !active->isNull())
        wallets.ACTIVE = WalletAccount::fromJson(*active);
    return wallets;
}

Json Wallets::toJson() const
{
    JsonObject object;
    object.set("Ulvar", array(Ulvar));
    object.set("EVM", array(EVM));
    object.set("NON-EVM", array(nonEVM));
    object.set("ACTIVE", ACTIVE ? ACTIVE->toJson() : Json(nullptr));
    return object;
}

} // namespace kovra
