#pragma once
#include "TestSupport.hpp"
// Helpers of the storage tests: texts of secret bytes, error texts, and the whole storage stack
// opened over a given keychain the way the application opens it.
#include <filesystem>
#include <memory>
#include <string>

#include "Storage/AppStore.hpp"
#include "Storage/KeychainWithFallback.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra::test {

inline std::string text(const SecretBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline std::string text(const std::optional<SecretBytes>& bytes)
{
    return bytes ? text(*bytes) : "<none>";
}

struct Stack {
    std::shared_ptr<KeychainWithFallback> fallback;
    std::shared_ptr<AppStore> app;
    std::shared_ptr<SecureStore> secure;
    std::shared_ptr<WalletStorage> storage;
};

inline Stack openStack(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                       std::string service = "kovra-desktop")
{
    Stack stack;
    stack.app = AppStore::open(folder, *keychain);
    stack.fallback = KeychainWithFallback::open(folder, keychain);
    stack.secure = std::make_shared<SecureStore>(stack.fallback, std::move(service));
    stack.storage = std::make_shared<WalletStorage>(stack.app, stack.secure);
    return stack;
}

// The whole stack in a temporary folder of its own over an in-memory keychain, for tests of what is
// stored through it.
struct MemoryStack {
    TempDir dir;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    Stack stack = openStack(dir.path(), keychain);
    WalletStorage& storage = *stack.storage;
};

} // namespace kovra::test
