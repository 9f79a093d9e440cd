#pragma once
// What the extension sync hands to the wallet: its recovery phrase, the accounts to derive again
// from it and the accounts to import by key. Built leniently from the decrypted payload object:
// what cannot be read is dropped; nothing fails.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/Bytes.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

struct SyncPayload {
    struct HDAccount {
        int64_t index = 0;
        std::string name;
        std::string type;
        bool operator==(const HDAccount&) const = default;
    };
    struct ImportedAccount {
        SecretString privateKey;
        std::string name;
        std::string type;
        bool operator==(const ImportedAccount&) const = default;
    };

    std::optional<SecretString> mnemonic;
    std::vector<HDAccount> hdAccounts;
    std::vector<ImportedAccount> importedAccounts;

    SyncPayload() = default;
    explicit SyncPayload(const JsonObject& extensionPayload);
    bool operator==(const SyncPayload&) const = default;
};

} // namespace kovra
