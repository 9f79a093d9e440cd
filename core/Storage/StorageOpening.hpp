#pragma once
// Opening the stores of a data folder: the keychain store and the settings file joined into the
// persisted-value router, or why they could not be opened. Blocks on the keychain and the files:
// any thread but the window's.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kovra {

class SecretStore;
class WalletStorage;

struct StorageOpening {
    // The router; none when the stores could not be opened.
    std::shared_ptr<WalletStorage> storage;
    // Why there is no router.
    std::optional<std::string> failure;
    // Whether that is a keyring without the keys of what the data folder stores (StorageKeys):
    // starting over (StartOver) is then offered beside the retry.
    bool keysMissing = false;
    // Why the one-time import of the earlier application's data failed, when it was tried and did.
    std::optional<std::string> importFailure;

    // Both files are read before the keychain is asked (one that cannot be read fails first and is
    // left as it is), then the safe-storage password once for both; nothing is created in the
    // keychain over a folder that holds what an earlier password or master secret made. Once the
    // stores are open, the copies that killed saves left and that are older than this process go
    // (LeftoverCopies). Never throws.
    static StorageOpening open(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain);
};

} // namespace kovra
