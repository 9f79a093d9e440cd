#pragma once
// The secret store of the secure store: the keychain first, and for items the keychain refuses
// (or all items, when KOVRA_USE_KEYCHAIN_FALLBACK is "1") the fallback file
// "kovra-desktop-keychain-fallback.json", where the item service:account holds the safe-storage
// "enc:" text of its value. Writing an item the keychain accepts removes its file entry, so a file
// entry that exists is always the newest value of its item and is read before the keychain.
//
// A read never turns "cannot answer" into "not found": a keychain error, or a file entry that does
// not decode, is thrown, so that nothing above mints a new secret over one that still exists.
// Safe to use from several threads.
#include <filesystem>
#include <memory>
#include <mutex>

#include "Storage/ElectronStoreFile.hpp"
#include "Storage/SafeStorage.hpp"
#include "Storage/SecretStore.hpp"

namespace kovra {

class KeychainWithFallback final : public SecretStore {
public:
    // Loads the fallback file from the folder (a file that cannot be read or parsed fails and is
    // left as it is), then the safe-storage password from the keychain (see StorageKeys).
    static std::unique_ptr<KeychainWithFallback> open(const std::filesystem::path& folder,
                                                      std::shared_ptr<SecretStore> keychain);

    KeychainWithFallback(std::shared_ptr<SecretStore> keychain, ElectronStoreFile fallback, SafeStorage safeStorage);

    // The file entry when there is one, else the keychain's item. Without an account only the
    // keychain is asked.
    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override;
    // Reports only a failure of the fallback file, and then neither the file nor the keychain has
    // changed; a keychain refusal sends the item to the file.
    void write(std::string_view service, std::string_view account, BytesView value) override;
    // Fails when the fallback file cannot be saved (the keychain is then not asked) or the keychain
    // cannot answer.
    bool remove(std::string_view service, std::string_view account) override;
    bool exists(std::string_view service, std::string_view account) override;

private:
    static std::string entryName(std::string_view service, std::string_view account);
    void writeFallback(const std::string& name, BytesView value);

    std::mutex mutex_;
    std::shared_ptr<SecretStore> keychain_;
    ElectronStoreFile fallback_;
    SafeStorage safeStorage_;
};

} // namespace kovra
