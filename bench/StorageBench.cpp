// Reads through the storage router. A sensitive value costs one keychain read for the item, one
// for the master secret and one 100,000-round PBKDF2-HMAC-SHA512 (nothing is cached, by design);
// a settings value costs one AES-128-CBC decryption of its in-memory "enc:" text. The references
// do only the cryptography with OpenSSL, so the ratio is the stack's own overhead.

#include <array>
#include <filesystem>
#include <unistd.h>

#include <openssl/evp.h>

#include "BenchRow.hpp"

#include "Encoding/Hex.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/WalletStorage.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

// Both rows read this same text, so they differ in how it is stored and not in its size.
const std::string walletsJson =
    R"({"EVM":[{"accountName":"Main","publicKey":"0x1111111111111111111111111111111111111111"}],"NON-EVM":[],"Ulvar":[]})";

struct Storage {
    std::filesystem::path folder;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    std::shared_ptr<WalletStorage> storage;

    Storage()
    {
        // mkdtemp writes the unique name over the X's in place, which is why the pattern is a
        // mutable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder, *keychain));
        auto secure = std::make_shared<SecureStore>(keychain, "kovra-desktop");
        storage = std::make_shared<WalletStorage>(app, secure);
        // The same text goes in under two keys because the key decides the store: "wallets"
        // becomes an envelope in the keychain, which Envelope reads back, and "activeNetwork" a
        // settings value.
        storage->setJSON("wallets", asBytes(walletsJson));
        storage->setJSON("activeNetwork", asBytes(walletsJson));
    }
    ~Storage() { std::filesystem::remove_all(folder); }
};

Storage& shared()
{
    static Storage storage;
    return storage;
}

void sensitiveJsonOurs()
{
    auto value = shared().storage->json("wallets");
    require(value.has_value(), "no value");
    benchmark::DoNotOptimize(value->data());
}

// The envelope's parts, read once: the master secret, salt, IV, ciphertext and tag; the cipher
// fetched once.
struct Envelope {
    SecretBytes secret;
    Bytes body;
    std::size_t ctLength = 0;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);

    Envelope()
    {
        secret = *shared().keychain->read("kovra-desktop", LegacyStorage::masterSecretAccount);
        auto stored = shared().keychain->read("kovra-desktop", "wallets");
        // Skips the three characters in front of the hex text.
        body = *fromHex(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()).substr(3));
        // 44 is the 16-byte salt, the 12-byte IV and the 16-byte tag. A body of 144 bytes would
        // hold 100 bytes of ciphertext, from offset 28 to 127, with the tag starting at 128.
        ctLength = body.size() - 44;
    }
};

void sensitiveJsonDirect()
{
    // Built on the first call, so the keychain reads, the hex decoding and the cipher fetch stay
    // out of later calls.
    static Envelope e;
    const uint8_t* salt = e.body.data();
    const uint8_t* iv = e.body.data() + 16;
    const uint8_t* ct = e.body.data() + 28;
    uint8_t* tag = e.body.data() + 28 + e.ctLength;
    std::vector<uint8_t> plain(e.ctLength);
    std::array<uint8_t, 32> key;
    // Derived again on every call although the secret and salt stay the same, because the store
    // being compared caches no key either.
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(e.secret.data()), static_cast<int>(e.secret.size()), salt, 16, 100000,
                      EVP_sha512(), key.size(), key.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    // The order matters: the cipher is chosen first, then the IV length, and only then are the key
    // and IV given, since the IV is read at the length set by then.
    EVP_DecryptInit_ex(ctx, e.cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), iv);
    EVP_DecryptUpdate(ctx, plain.data(), &length, ct, static_cast<int>(e.ctLength));
    // The tag has to be set before the final step, which adds no plaintext in GCM but returns 1
    // only if the tag matches.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
    const bool opened = EVP_DecryptFinal_ex(ctx, plain.data() + length, &length) == 1;
    // Freed before the check, so a failed require cannot skip it.
    EVP_CIPHER_CTX_free(ctx);
    require(opened, "the envelope's tag does not match");
    benchmark::DoNotOptimize(plain.data());
}

void settingsJsonOurs()
{
    auto value = shared().storage->json("activeNetwork");
    require(value.has_value(), "no value");
    benchmark::DoNotOptimize(value->data());
}

// The cipher key derived and the cipher fetched once, as our store does; each read decodes the hex
// text and decrypts it.
struct SettingsCipher {
    std::array<uint8_t, 16> key;
    std::string stored;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);

    SettingsCipher()
    {
        // Going through shared() first makes sure the app store has been opened on this keychain
        // before its password is read.
        auto password = shared().keychain->read(LegacyStorage::safeStorageService, std::nullopt);
        // The salt's length is 9 because its terminating null is not part of it; the key's size
        // asks for 16 bytes, as AES-128 needs.
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password->data()), static_cast<int>(password->size()),
                          reinterpret_cast<const uint8_t*>("saltysalt"), 9, 1003, EVP_sha1(), key.size(), key.data());
        stored = SafeStorage(*password).encodeValue(asBytes(walletsJson));
    }
};

void settingsJsonDirect()
{
    static const SettingsCipher cipher;
    static const std::array<uint8_t, 16> iv{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Drops the four characters of "enc:" and decodes the rest as hex.
    Bytes body = *fromHex(std::string_view(cipher.stored).substr(4));
    // Large enough, as the plaintext is shorter than the body: with 112 bytes of ciphertext, the
    // update writes 96 and holds back the last block, from which the final step writes at most 15
    // once the padding is removed.
    std::vector<uint8_t> plain(body.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0, final = 0;
    EVP_DecryptInit_ex(ctx, cipher.cipher, nullptr, cipher.key.data(), iv.data());
    // The ciphertext starts after a three-byte prefix.
    EVP_DecryptUpdate(ctx, plain.data(), &length, body.data() + 3, static_cast<int>(body.size() - 3));
    EVP_DecryptFinal_ex(ctx, plain.data() + length, &final);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(plain.data());
}

// The references repeat different work: the first decodes its hex once, in Envelope, while the
// second decodes it on every call, as its label says.
const Rows rows{
    {.name = "read a sensitive value",
     .ours = repeat(sensitiveJsonOurs),
     .reference = "PBKDF2 + AES-256-GCM (OpenSSL)",
     .theirs = repeat(sensitiveJsonDirect)},
    {.name = "read a settings value",
     .ours = repeat(settingsJsonOurs),
     .reference = "hex + AES-128-CBC (OpenSSL)",
     .theirs = repeat(settingsJsonDirect),
     .target = Target::atMost(1.1)},
};

} // namespace
