/*
 * Turns the decrypted payload object into typed fields in two passes: the account list is first
 * checked as a whole, then each account is sorted into derive-again or import-by-key. The phrase
 * is read independently, so hdAccounts can be filled while mnemonic stays unset.
 */
#include "WalletImport/SyncPayload.hpp"

namespace kovra {

namespace {

std::string textOr(const JsonObject& object, std::string_view key)
{
    const Json* value = object.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

} // namespace

SyncPayload::SyncPayload(const JsonObject& extensionPayload)
{
    // Borrowed pointers into extensionPayload; collecting them first lets a bad last element
    // discard the earlier ones before any account is stored.
    std::vector<const JsonObject*> accounts;
    if (const Json* list = extensionPayload.find("accounts"); list && list->isArray()) {
        for (const Json& element : *list->array()) {
            // One element that is not an object voids the whole list.
            if (!element.isObject()) {
                accounts.clear();
                break;
            }
            accounts.push_back(element.object());
        }
    }
    if (const Json* phrase = extensionPayload.find("mnemonic"); phrase && phrase->string() && !phrase->string()->empty())
        mnemonic = SecretString(*phrase->string());

    for (const JsonObject* account : accounts) {
        const Json* fromSeed = account->find("createdFromSeed");
        const Json* hdIndex = account->find("hdIndex");
        const bool seeded = fromSeed && fromSeed->looseBool() == true;
        const auto index = hdIndex ? hdIndex->looseInt64() : std::nullopt;
        // Index 0 counts as derived; a seeded account with hdIndex -1 or none is imported by its
        // key instead.
        if (seeded && index && *index >= 0) {
            hdAccounts.push_back({*index, textOr(*account, "accountName"), textOr(*account, "type")});
        } else {
            const Json* key = account->find("privateKey");
            const std::string* keyText = key ? key->string() : nullptr;
            // A missing or non-text key still adds an entry, with an empty secret.
            importedAccounts.push_back({SecretString(keyText ? *keyText : std::string_view()),
                                        textOr(*account, "accountName"), textOr(*account, "type")});
        }
    }
}

} // namespace kovra
