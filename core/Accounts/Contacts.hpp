#pragma once
// The user's address book, the stored list "contacts": a JSON array of objects in the order they
// were added, each with "id" (a lower-case random UUID), "name", "address" (as typed, trimmed),
// "chainType" ("EVM" or "NON-EVM") and "createdAt" (ms). The address book, the contact editor and
// the send screen's contact picker read it here; only the editor and the address book change it.
//
// A stored value that cannot be read is never written over: every change reads it first and
// refuses with ContactError::unreadable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Error.hpp"

namespace kovra {

class WalletStorage;

class ContactError : public Error {
public:
    static constexpr std::string_view unreadable = "Your saved contacts could not be read, so nothing was changed.";

    explicit ContactError(std::string_view message) : Error(std::string(message)) {}
};

struct Contact {
    std::string id;
    std::string name;
    std::string address;
    std::string chainType; // as stored; empty when missing

    bool operator==(const Contact&) const = default;
};

namespace Contacts {

inline constexpr std::string_view storageKey = "contacts";
// The name field keeps this many user-perceived characters of what is typed or pasted.
inline constexpr std::size_t maxNameLength = 50;
// Longer pasted text is not taken.
inline constexpr std::size_t maxPasteLength = 256;

// "EVM" for an EVM address, "NON-EVM" for a Solana one (32 to 44 Base58 characters), none for
// anything else. Forty hex digits, with or without "0x", are EVM or nothing.
std::optional<std::string> chainType(std::string_view address);

// The stored list in stored order; `unreadable` when something is stored that is not a list of
// objects (the list is then empty). No storage reads as an empty list.
struct Stored {
    std::vector<Contact> contacts;
    bool unreadable = false;
};
Stored read(const WalletStorage* storage);

// The contacts whose name, else address, contains the search (spaces and tabs trimmed at both
// ends, case ignored); every one for an empty search.
std::vector<Contact> filter(const std::vector<Contact>& contacts, std::string_view search);

// An address as a row shows it: whole up to 18 characters, else its first 8, "..." and last 6.
std::string shortAddress(std::string_view address);

// The first title and sentence a save meets, in the order the editor checks them.
struct Problem {
    std::string title;
    std::string message;
    bool operator==(const Problem&) const = default;
};

// Adds a contact (`id` none) or updates the named one in place, keeping its place, id, createdAt
// and any other keys; name and address are trimmed of white space and line breaks. Returns the
// problem that stopped it: a missing name or address, an invalid or duplicate address (letter
// case ignored; a contact is never its own duplicate), a stored list that cannot be read, or a
// failed write. Without storage nothing is written and nothing is refused for it.
std::optional<Problem> save(const WalletStorage* storage, const std::optional<std::string>& id, std::string_view name,
                            std::string_view address, int64_t nowMs);

// Removes the first stored contact with this id and address (contacts from elsewhere may lack an
// id) and writes the rest. Throws ContactError when the list cannot be read, and the write's error.
void remove(const WalletStorage& storage, const Contact& contact);

// A fresh lower-case version-4 UUID from the secure random source.
std::string newId();

} // namespace Contacts

// The address book as a screen is given it: the stored contacts and nothing else of the storage.
// Without storage it reads as empty and writes nothing, as the functions above do.
class ContactStore {
public:
    explicit ContactStore(std::shared_ptr<const WalletStorage> storage = nullptr) : storage_(std::move(storage)) {}

    bool available() const noexcept { return storage_ != nullptr; }
    Contacts::Stored read() const { return Contacts::read(storage_.get()); }
    std::optional<Contacts::Problem> save(const std::optional<std::string>& id, std::string_view name,
                                          std::string_view address, int64_t nowMs) const
    {
        return Contacts::save(storage_.get(), id, name, address, nowMs);
    }
    // Throws as Contacts::remove; nothing without storage.
    void remove(const Contact& contact) const
    {
        if (storage_) Contacts::remove(*storage_, contact);
    }

private:
    std::shared_ptr<const WalletStorage> storage_;
};

} // namespace kovra
