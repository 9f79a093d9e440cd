// Reads through the storage router. A sensitive value costs one keychain read for the item, one
// for the master secret and one 100,000-round PBKDF2-HMAC-SHA512 (nothing is cached, by design);
// a settings value costs one AES-128-CBC decryption of its in-memory "enc:" text. The direct
// variants do only the cryptography with OpenSSL, so the ratio is the stack's own overhead.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <unistd.h>

#include <openssl/evp.h>

#include "Encoding/Hex.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/WalletStorage.hpp"

using namespace kovra;

namespace {

const std::string walletsJson =
    R"({"EVM":[{"accountName":"Main","publicKey":"0x1111111111111111111111111111111111111111"}],"NON-EVM":[],"Ulvar":[]})";

struct Storage {
    std::filesystem::path folder;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    std::shared_ptr<WalletStorage> storage;

    Storage()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder, *keychain));
        auto secure = std::make_shared<SecureStore>(keychain, "kovra-desktop");
        storage = std::make_shared<WalletStorage>(app, secure);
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

void sensitiveJsonOurs(benchmark::State& state)
{
    auto& s = shared();
    for (auto _ : state) {
        auto value = s.storage->json("wallets");
        if (!value) state.SkipWithError("no value");
        benchmark::DoNotOptimize(value->data());
    }
}

void sensitiveJsonDirect(benchmark::State& state)
{
    auto& s = shared();
    auto secret = s.keychain->read("kovra-desktop", LegacyStorage::masterSecretAccount);
    auto envelope = s.keychain->read("kovra-desktop", "wallets");
    Bytes body = *fromHex(std::string_view(reinterpret_cast<const char*>(envelope->data()), envelope->size()).substr(3));
    const uint8_t* salt = body.data();
    const uint8_t* iv = body.data() + 16;
    const std::size_t ctLength = body.size() - 44;
    const uint8_t* ct = body.data() + 28;
    uint8_t* tag = body.data() + 28 + ctLength;
    std::vector<uint8_t> plain(ctLength);
    for (auto _ : state) {
        std::array<uint8_t, 32> key;
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret->data()), static_cast<int>(secret->size()), salt, 16,
                          100000, EVP_sha512(), key.size(), key.data());
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int length = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), iv);
        EVP_DecryptUpdate(ctx, plain.data(), &length, ct, static_cast<int>(ctLength));
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
        if (EVP_DecryptFinal_ex(ctx, plain.data() + length, &length) != 1) state.SkipWithError("tag");
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(plain.data());
    }
}

void settingsJsonOurs(benchmark::State& state)
{
    auto& s = shared();
    for (auto _ : state) {
        auto value = s.storage->json("activeNetwork");
        if (!value) state.SkipWithError("no value");
        benchmark::DoNotOptimize(value->data());
    }
}

void settingsJsonDirect(benchmark::State& state)
{
    auto& s = shared();
    auto password = s.keychain->read(LegacyStorage::safeStorageService, std::nullopt);
    std::array<uint8_t, 16> key;
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password->data()), static_cast<int>(password->size()),
                      reinterpret_cast<const uint8_t*>("saltysalt"), 9, 1003, EVP_sha1(), key.size(), key.data());
    std::string stored = SafeStorage(*password).encodeValue(asBytes(walletsJson));
    const std::array<uint8_t, 16> iv{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (auto _ : state) {
        Bytes body = *fromHex(std::string_view(stored).substr(4));
        std::vector<uint8_t> plain(body.size());
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int length = 0, final = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
        EVP_DecryptUpdate(ctx, plain.data(), &length, body.data() + 3, static_cast<int>(body.size() - 3));
        EVP_DecryptFinal_ex(ctx, plain.data() + length, &final);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(plain.data());
    }
}

} // namespace

BENCHMARK(sensitiveJsonOurs)->Name("storageJsonSensitive/kovra")->Unit(benchmark::kMillisecond);
BENCHMARK(sensitiveJsonDirect)->Name("storageJsonSensitive/direct")->Unit(benchmark::kMillisecond);
BENCHMARK(settingsJsonOurs)->Name("storageJsonSettings/kovra")->Unit(benchmark::kMicrosecond);
BENCHMARK(settingsJsonDirect)->Name("storageJsonSettings/direct")->Unit(benchmark::kMicrosecond);
