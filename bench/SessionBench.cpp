// Password unlock of a wallet with one account, from `unlock(password)` to the unlocked state.
// Every 100,000-round derivation is counted: the password check (PBKDF2-HMAC-SHA256) plus one
// PBKDF2-HMAC-SHA512 per secure-store read or write, each of which reads the master secret once
// (nothing is cached, by design). The direct variant is the password check alone with OpenSSL, so
// the ratio shows what the envelopes and the bookkeeping add.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <unistd.h>

#include <openssl/evp.h>

#include "Crypto/PasswordHash.hpp"
#include "Encoding/Hex.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/WalletStorage.hpp"

using namespace kovra;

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

void unlockOurs(benchmark::State& state)
{
    Wallet wallet;
    const SecretString password(kPassword);
    int envelopes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wallet.session->lock();
        const int before = wallet.keychain->masterReads;
        state.ResumeTiming();
        if (!wallet.session->unlock(password) || wallet.session->state() != AuthSession::State::unlocked)
            state.SkipWithError("unlock failed");
        state.PauseTiming();
        envelopes = wallet.keychain->masterReads - before;
        state.ResumeTiming();
    }
    state.counters["derivations"] = 1 + envelopes;
    state.counters["envelopes"] = envelopes;
}

void unlockDirect(benchmark::State& state)
{
    const std::string password(kPassword);
    std::array<uint8_t, 32> key;
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), kSalt.data(), static_cast<int>(kSalt.size()),
                          PasswordHash::rounds, EVP_sha256(), key.size(), key.data());
        benchmark::DoNotOptimize(key.data());
    }
    state.counters["derivations"] = 1;
}

} // namespace

BENCHMARK(unlockOurs)->Name("unlock/kovra")->Unit(benchmark::kMillisecond);
BENCHMARK(unlockDirect)->Name("unlock/direct")->Unit(benchmark::kMillisecond);
