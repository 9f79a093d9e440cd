#include "Storage/LegacyStorage.hpp"

#include <cstdlib>

#include "Storage/PlatformPaths.hpp"

namespace kovra::LegacyStorage {

std::filesystem::path dataFolder()
{
    if (const char* value = std::getenv("KOVRA_USER_DATA_DIR"); value && value[0] != '\0') {
        std::error_code error;
        auto absolute = std::filesystem::absolute(value, error);
        return error ? std::filesystem::path(value) : absolute;
    }
    return PlatformPaths::userFolder(PlatformPaths::UserFolder::applicationSupport) / "kovra-desktop";
}

std::string secureStoreService()
{
    if (const char* value = std::getenv("KOVRA_KEYCHAIN_SERVICE")) {
        std::string_view text = value;
        auto first = text.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            auto last = text.find_last_not_of(" \t");
            return std::string(text.substr(first, last - first + 1));
        }
    }
    return std::string(defaultSecureStoreService);
}

bool keychainFallbackOnly()
{
    const char* value = std::getenv("KOVRA_USE_KEYCHAIN_FALLBACK");
    return value && std::string_view(value) == "1";
}

const std::set<std::string, std::less<>>& sensitiveKeys()
{
    static const std::set<std::string, std::less<>> keys = {"wallets", "mnemonic", "login"};
    return keys;
}

} // namespace kovra::LegacyStorage
