#pragma once
#include "TestSupport.hpp"
// Helpers of the storage tests: texts of secret bytes, error texts, and the whole storage stack
// opened over a given keychain the way the application opens it.
#include <fcntl.h>
#include <sys/stat.h>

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

// Dates the file (a symbolic link itself, not what it names) long before this process started, as
// a leftover of an earlier run is.
inline void makeOld(const std::filesystem::path& file)
{
    const timespec times[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

inline bool present(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found;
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
