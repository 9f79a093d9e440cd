#pragma once
// Whether the keyring holds the keys of what a data folder stores, checked before the stores open.
// The folder's "enc:" values and fallback entries were made under the keyring's safe-storage
// password, and its stored-wallet mark says the keyring held the wallet's items. A keyring without
// them (reset, another Secret Service provider, a home restored without its keyring) must not get
// new keys over that data, which would never decode again: the stores then do not open, and nothing
// is created or written until the keyring is restored or the user starts over (StartOver). A
// password the keychain does hold is taken as it is: a value it does not open is that value's
// problem, read as none by the stores.
#include <filesystem>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra {

class ElectronStoreFile;
class SecretStore;
class SecureStore;

class KeysMissingError : public Error {
public:
    static constexpr std::string_view sentence =
        "The system keyring does not hold the keys of the wallet stored in this folder.";
    KeysMissingError() : Error(std::string(sentence)) {}
};

namespace StorageKeys {

// A data folder with the files its stores loaded; a store that opens alone passes only its own.
struct Folder {
    std::filesystem::path path;
    const ElectronStoreFile* settings = nullptr;
    const ElectronStoreFile* fallback = nullptr;
};

// The safe-storage password of the folder's files (service "kovra-desktop Safe Storage", any
// account). A new one (Base64 of 16 random bytes, account "kovra-desktop Key") is created only when
// the keychain cleanly has none and the folder holds nothing made with one: no "enc:" value, no
// fallback entry, no stored-wallet mark; over such a folder it throws KeysMissingError instead. A
// keychain error is passed on.
SecretBytes safeStoragePassword(SecretStore& keychain, const Folder& folder);

// Throws KeysMissingError when the folder's stored-wallet mark says a wallet is stored but the
// secure store holds none of its items ("wallets", "mnemonic", "login"); the store's error when it
// cannot answer.
void requireWalletItems(SecureStore& secure, const std::filesystem::path& folder);

} // namespace StorageKeys
} // namespace kovra
