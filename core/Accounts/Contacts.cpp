/*
 * Keeps the address book as one JSON array in the wallet storage and checks what goes into it. A
 * change loads the whole list through listToChange, edits it in memory and hands all of it to
 * setObject, so a list that fails to load stops the change before the write. Reading copies the
 * stored objects into plain Contact values, while save and remove work on the JSON objects
 * themselves, so keys that Contact has no field for survive. Nothing is cached between calls.
 */
#include "Accounts/Contacts.hpp"

#include <algorithm>

#include "Base/UserSentence.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra::Contacts {
namespace {

bool isObject(const Json& element) { return element.isObject(); }

std::string text(const Json& contact, std::string_view key)
{
    // A missing key and a value that is not a string both give empty text, so one malformed field
    // doesn't cost the caller the whole contact.
    const Json* value = contact.find(key);
    return value && value->string() ? *value->string() : std::string();
}

Contact contactOf(const Json& stored)
{
    return {text(stored, "id"), text(stored, "name"), text(stored, "address"), text(stored, "chainType")};
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Forty hex digits after an optional "0x": the shape of an EVM address, checksum aside.
bool hasEVMShape(std::string_view text)
{
    // The prefix goes only when the whole is 42 long: "0x" with 38 digits is also 40 characters,
    // but keeps its "x" and fails the digit test.
    if (text.size() == 42 && text.substr(0, 2) == "0x") text.remove_prefix(2);
    return text.size() == 40 && std::all_of(text.begin(), text.end(), isHexDigit);
}

bool isSolanaAddress(std::string_view text)
{
    // 32 bytes take from 32 to 44 Base58 characters. Only length and alphabet are tested; nothing
    // is decoded.
    if (text.size() < 32 || text.size() > 44) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return Base58::alphabet.find(c) != std::string_view::npos; });
}

std::string_view trimSpacesAndTabs(std::string_view text)
{
    auto first = text.find_first_not_of(" \t");
    // Past this point a last non-blank exists, so the length below cannot wrap: " ab " gives first
    // 1, last 2, length 2.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::optional<std::string> chainType(std::string_view address)
{
    if (Accounts::isEVMAddress(address)) return std::string("EVM");
    // A mistyped checksum is a wrong EVM address, even where its digits happen to be Base58.
    if (hasEVMShape(address)) return std::nullopt;
    // Forty hex digits without a "0" would pass here, as 40 lies between 32 and 44, so the shape
    // test must come first.
    if (isSolanaAddress(address)) return std::string("NON-EVM");
    return std::nullopt;
}

Stored read(const WalletStorage* storage)
{
    Stored stored;
    if (!storage) return stored;
    auto list = storage->app().listToChange(storageKey, isObject);
    if (!list) {
        stored.unreadable = true;
        return stored;
    }
    for (const Json& contact : *list) stored.contacts.push_back(contactOf(contact));
    return stored;
}

std::vector<Contact> filter(const std::vector<Contact>& contacts, std::string_view search)
{
    const std::string query = TextCase::lower(trimSpacesAndTabs(search));
    if (query.empty()) return contacts;
    std::vector<Contact> found;
    for (const Contact& contact : contacts)
        if (TextCase::lower(contact.name).find(query) != std::string::npos ||
            TextCase::lower(contact.address).find(query) != std::string::npos)
            found.push_back(contact);
    return found;
}

std::string shortAddress(std::string_view address)
{
    // The short form has 8 + 3 + 6 = 17 characters, so anything over 18 does get shorter.
    if (Graphemes::count(address) <= 18) return std::string(address);
    return Graphemes::prefix(address, 8) + "..." + Graphemes::suffix(address, 6);
}

std::optional<Problem> save(const WalletStorage* storage, const std::optional<std::string>& id, std::string_view name,
                            std::string_view address, int64_t nowMs)
{
    // Trimming comes before the checks, so a name of blanks alone counts as missing.
    const std::string trimmedName(Graphemes::trimWhitespace(name));
    const std::string trimmedAddress(Graphemes::trimWhitespace(address));
    if (trimmedName.empty()) return Problem{"Missing Name", "Please enter a contact name."};
    if (trimmedAddress.empty()) return Problem{"Missing Address", "Please enter a wallet address."};
    const auto type = chainType(trimmedAddress);
    if (!type) return Problem{"Invalid Address", "Enter a valid EVM or Solana address."};

    JsonArray list;
    if (storage) {
        auto stored = storage->app().listToChange(storageKey, isObject);
        if (!stored) return Problem{"Save Failed", std::string(ContactError::unreadable)};
        list = std::move(*stored);
    }

    const std::string lowered = TextCase::lower(trimmedAddress);
    for (const Json& contact : list) {
        const Json* contactId = contact.find("id");
        // When adding, `id` is none and no entry is skipped. A stored contact without a string id
        // is never taken for the edited one.
        const bool self = id && contactId && contactId->string() && *contactId->string() == *id;
        if (!self && TextCase::lower(text(contact, "address")) == lowered)
            return Problem{"Duplicate Address", "This address is already saved as \"" + text(contact, "name") + "\"."};
    }

    if (id) {
        auto edited = std::find_if(list.begin(), list.end(), [&](const Json& contact) {
            const Json* contactId = contact.find("id");
            return contactId && contactId->string() && *contactId->string() == *id;
        });
        if (edited != list.end()) {
            // Only these three keys are set on the stored object, which leaves its id, createdAt
            // and position alone.
            edited->set("name", Json(trimmedName));
            edited->set("address", Json(trimmedAddress));
            edited->set("chainType", Json(*type));
        }
    } else {
        Json contact = Json::emptyObject();
        contact.set("id", Json(newId()));
        contact.set("name", Json(trimmedName));
        contact.set("address", Json(trimmedAddress));
        contact.set("chainType", Json(*type));
        contact.set("createdAt", Json(static_cast<long long>(nowMs)));
        list.push_back(std::move(contact));
    }

    // Without storage the list was empty, so only the field checks above could have refused.
    if (!storage) return std::nullopt;
    // A write that throws becomes a Problem, so the caller learns of it as it does of a bad field.
    try {
        storage->setObject(storageKey, Json(std::move(list)));
    } catch (const std::exception& error) {
        return Problem{"Save Failed", userSentence(error, "Failed to save contact.")};
    }
    return std::nullopt;
}

void remove(const WalletStorage& storage, const Contact& contact)
{
    auto list = storage.app().listToChange(storageKey, isObject);
    if (!list) throw ContactError(ContactError::unreadable);
    // Both sides read a missing id as empty text, so a contact without one is still matched, by
    // its address.
    auto gone = std::find_if(list->begin(), list->end(), [&](const Json& stored) {
        return text(stored, "id") == contact.id && text(stored, "address") == contact.address;
    });
    // A contact that is already gone causes no write and no error.
    if (gone == list->end()) return;
    list->erase(gone);
    storage.setObject(storageKey, Json(std::move(*list)));
}

std::string newId()
{
    Bytes bytes = Primitives::randomBytes(16);
    // The low four bits stay random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // The low six bits stay random: 0xFF becomes 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    const std::string digits = hex(bytes);
    // 16 bytes give 32 digits, cut 8-4-4-4-12; the last substr takes the remaining 12.
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
           "-" + digits.substr(20);
}

} // namespace kovra::Contacts
