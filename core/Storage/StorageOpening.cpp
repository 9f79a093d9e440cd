#include "Storage/StorageOpening.hpp"

#include "Storage/AppStore.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/KeychainWithFallback.hpp"
#include "Storage/LeftoverCopies.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SafeStorage.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/StorageKeys.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra {

StorageOpening StorageOpening::open(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain)
{
    StorageOpening opening;
    try {
        // Both files are read before the keychain is asked (one that cannot be read fails first and
        // is left as it is), then the safe-storage password once for both ciphers: a round trip to
        // the keychain less on every launch.
        ElectronStoreFile fallback(folder / LegacyStorage::keychainFallbackFileName);
        ElectronStoreFile settings(folder / LegacyStorage::settingsFileName);
        const SecretBytes password = StorageKeys::safeStoragePassword(*keychain, {folder, &settings, &fallback});
        auto secrets = std::make_shared<KeychainWithFallback>(keychain, std::move(fallback), SafeStorage(password));
        auto app = std::make_shared<AppStore>(std::move(settings), SafeStorage(password));
        auto secure = std::make_shared<SecureStore>(std::move(secrets), LegacyStorage::secureStoreService());
        StorageKeys::requireWalletItems(*secure, folder);
        opening.storage = std::make_shared<WalletStorage>(std::move(app), std::move(secure));
        // Only once the stores opened: beside a file that does not read, the copies killed saves
        // left may be what a person recovers by hand (and Start Over moves them aside with it).
        LeftoverCopies::removeOld(folder);
    } catch (const std::exception& error) {
        opening.failure = error.what();
        opening.keysMissing = dynamic_cast<const KeysMissingError*>(&error) != nullptr;
    }
    return opening;
}

} // namespace kovra
