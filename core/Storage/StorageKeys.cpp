/*
 * Settles whether a folder's password is reused, created or refused, by weighing the keyring's
 * answer against what the loaded files and the mark show. A password that is found ends the matter
 * at once; creating one comes last, after both folder checks have found nothing. The wallet-item
 * check is separate and writes nothing, as it needs a secure store that is already built.
 */
#include "Storage/StorageKeys.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "Crypto/Primitives.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/StoredWalletMark.hpp"

namespace kovra::StorageKeys {
namespace {

// Recurses through objects and stops at the first match. Anything that is not an object counts as
// one leaf, and an empty object has none, so a fallback file of {} does not count as made with a
// password.
template <typename Visit>
bool anyLeaf(const Json& node, const Visit& visit)
{
    if (const JsonObject* members = node.object()) {
        for (const auto& member : *members)
            if (anyLeaf(member.value, visit)) return true;
        return false;
    }
    return visit(node);
}

// Whether the folder's files hold something only a safe-storage password made: an "enc:" value, or
// any entry of the fallback file (whose entries are all sealed with it).
bool madeWithAPassword(const Folder& folder)
{
    auto encrypted = [](const Json& leaf) {
        const std::string* text = leaf.string();
        return text && text->starts_with("enc:");
    };
    if (folder.settings && anyLeaf(folder.settings->content(), encrypted)) return true;
    return folder.fallback && anyLeaf(folder.fallback->content(), [](const Json&) { return true; });
}

SecretBytes createdPassword(SecretStore& keychain)
{
    Bytes random = Primitives::randomBytes(16);
    // 16 bytes give 4 * (18 / 3) = 24 characters; the terminating NUL that EVP_EncodeBlock adds
    // lands on the string's own.
    std::string created(4 * ((random.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(created.data()), random.data(),
                                        static_cast<int>(random.size()));
    created.resize(static_cast<std::size_t>(written));
    OPENSSL_cleanse(random.data(), random.size());
    SecretBytes password(created.begin(), created.end());
    OPENSSL_cleanse(created.data(), created.size());
    // Stored before it is returned: if the write throws, no caller gets to encrypt under a
    // password the keychain lacks.
    keychain.write(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount, password);
    return password;
}

} // namespace

SecretBytes safeStoragePassword(SecretStore& keychain, const Folder& folder)
{
    if (auto password = keychain.read(LegacyStorage::safeStorageService, std::nullopt)) return std::move(*password);
    if (madeWithAPassword(folder) || StoredWalletMark::present(folder.path)) throw KeysMissingError();
    return createdPassword(keychain);
}

void requireWalletItems(SecureStore& secure, const std::filesystem::path& folder)
{
    if (!StoredWalletMark::present(folder)) return;
    for (const auto& key : LegacyStorage::sensitiveKeys())
        if (secure.contains(key)) return;
    throw KeysMissingError();
}

} // namespace kovra::StorageKeys
