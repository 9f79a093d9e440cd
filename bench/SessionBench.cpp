// Password unlock of a wallet with one account, from `unlock(password)` to the unlocked state,
// against the sum of the key derivations it must do, with OpenSSL: the password check
// (PBKDF2-HMAC-SHA256, 100,000 rounds) plus one PBKDF2-HMAC-SHA512 of 100,000 rounds per
// secure-store envelope it opens or seals (each reads the master secret once, nothing is cached, by
// design; the envelopes are counted on the first unlock). The ratio is what the envelopes'
// ciphers, the keychain, the files and the bookkeeping add.

#include <array>
#include <chrono>
#include <filesystem>
#include <unistd.h>

#include <openssl/evp.h>

#include "BenchRow.hpp"

#include "Crypto/PasswordHash.hpp"
#include "Encoding/Hex.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/WalletStorage.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

constexpr std::string_view kPassword = "Bench-p4ssword";
const Bytes kSalt(16, 0x5a);

// Counts the master-secret reads: one per envelope derivation.
class CountingStore final : public SecretStore {
public:
    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override
    {
        if (account && *account == LegacyStorage::masterSecretAccount) ++masterReads;
        return memory.read(service, account);
    }
    void write(std::string_view service, std::string_view account, BytesView value) override { memory.write(service, account, value); }
    bool remove(std::string_view service, std::string_view account) override { return memory.remove(service, account); }
    bool exists(std::string_view service, std::string_view account) override { return memory.exists(service, account); }

    MemorySecretStore memory;
    int masterReads = 0;
};

struct Wallet {
    std::filesystem::path folder;
    std::shared_ptr<CountingStore> keychain = std::make_shared<CountingStore>();
    std::shared_ptr<WalletStorage> storage;
    std::unique_ptr<AuthSession> session;

    Wallet()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder, *keychain));
        auto secure = std::make_shared<SecureStore>(keychain, "kovra-desktop");
        storage = std::make_shared<WalletStorage>(app, secure);

        Json login = Json::emptyObject();
        login.set("email", Json(""));
        login.set("password", Json(PasswordHash::hash(SecretString(kPassword), kSalt)));
        secure->setObject("login", login);
        WalletAccount account;
        account.privateKey = SecretString("0x" + std::string(64, '1'));
        account.publicKey = "0x19E7E376E7C213B7E7e7e46cc70A5dD086DAff2A";
        account.accountName = "Account 1";
        account.type = "EVM";
        Wallets lists;
        lists.EVM = {account};
        lists.ACTIVE = account;
        secure->set("wallets", lists);

        session = std::make_unique<AuthSession>(storage, Clock::system());
        session->load();
    }
    ~Wallet() { std::filesystem::remove_all(folder); }
};

Wallet& wallet()
{
    static Wallet shared;
    return shared;
}

double unlocks(std::size_t count)
{
    const SecretString password(kPassword);
    double seconds = 0;
    for (std::size_t i = 0; i < count; ++i) {
        wallet().session->lock();
        const auto start = std::chrono::steady_clock::now();
        const bool unlocked = wallet().session->unlock(password);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        require(unlocked && wallet().session->state() == AuthSession::State::unlocked, "the unlock failed");
    }
    return seconds;
}

// The envelopes one unlock opens or seals.
int envelopesPerUnlock()
{
    static const int count = [] {
        const int before = wallet().keychain->masterReads;
        unlocks(1);
        return wallet().keychain->masterReads - before;
    }();
    return count;
}

void derivations()
{
    static const int envelopes = [] {
        const int count = envelopesPerUnlock();
        note("unlock: 1 password check and " + std::to_string(count) + " envelope derivations per unlock");
        return count;
    }();
    const std::string password(kPassword);
    std::array<uint8_t, 32> key;
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), kSalt.data(), static_cast<int>(kSalt.size()),
                      PasswordHash::rounds, EVP_sha256(), key.size(), key.data());
    benchmark::DoNotOptimize(key.data());
    const std::array<uint8_t, 32> secret{};
    for (int i = 0; i < envelopes; ++i) {
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret.data()), static_cast<int>(secret.size()), kSalt.data(),
                          static_cast<int>(kSalt.size()), 100000, EVP_sha512(), key.size(), key.data());
        benchmark::DoNotOptimize(key.data());
    }
}

const Rows rows{
    {.name = "unlock",
     .ours = unlocks,
     .reference = "its key derivations (OpenSSL)",
     .theirs = repeat(derivations)},
};

} // namespace
