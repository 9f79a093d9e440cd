#pragma once
// Helpers of the account tests: the repository's bundle settings for the whole run, and the
// storage stack over a temporary folder with an in-memory keychain.
#include <gtest/gtest.h>

#include <memory>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Settings/BundleSettings.hpp"
#include "StorageSupport.hpp"
#include "Storage/MemorySecretStore.hpp"

namespace kovra::test {

// Reads a JSON file of the repository with our own parser (for the bundle file itself).
inline Json jsonFile(const std::filesystem::path& file)
{
    return Json::parse(readFile(file));
}

inline Json repoBundle()
{
    return jsonFile(KOVRA_BUNDLE_FILE);
}

struct StorageFixture {
    TempDir dir;
    std::shared_ptr<SecretStore> keychain;
    Stack stack;
    WalletStorage& storage;

    // Without the fallback file, the keychain's refusals reach the secure store's callers.
    explicit StorageFixture(std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>(),
                            bool withFallback = true)
        : keychain(std::move(secrets))
        , stack(withFallback ? openStack(dir.path(), keychain) : directStack(dir.path(), keychain))
        , storage(*stack.storage)
    {
    }

    static Stack directStack(const std::filesystem::path& folder, std::shared_ptr<SecretStore> secrets)
    {
        Stack stack;
        stack.app = AppStore::open(folder, *secrets);
        stack.secure = std::make_shared<SecureStore>(secrets, "kovra-desktop");
        stack.storage = std::make_shared<WalletStorage>(stack.app, stack.secure);
        return stack;
    }

    // Stored the way the settings screens store them: JSON text through the router.
    void setText(std::string_view key, std::string_view json) { storage.setJSON(key, asBytes(json)); }
    std::optional<Json> value(std::string_view key) const { return storage.object(key); }
};

} // namespace kovra::test
