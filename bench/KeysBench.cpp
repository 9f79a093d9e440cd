// The key and signing work of a wallet session, against the same work by ethers v6 in node
// (bench/ethers-bench.mjs, run by scripts/bench): phrase → seed, 100 EVM accounts from a seed,
// 1,000 signed type-2 transactions. Each "/direct" run is the bare library call underneath.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include "Crypto/Hashes.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/HDKey.hpp"
#include "Keys/Mnemonic.hpp"
#include "Signing/Ethereum.hpp"

using namespace kovra;

namespace {

const std::string phrase = "test test test test test test test test test test test junk";

void phraseToSeedKovra(benchmark::State& state)
{
    for (auto _ : state) {
        auto seed = Mnemonic::seed(phrase, "");
        benchmark::DoNotOptimize(seed.data());
    }
}

void phraseToSeedDirect(benchmark::State& state)
{
    for (auto _ : state) {
        uint8_t seed[64];
        PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()), reinterpret_cast<const uint8_t*>("mnemonic"), 8,
                          2048, EVP_sha512(), sizeof seed, seed);
        benchmark::DoNotOptimize(seed);
    }
}

void derive100AccountsKovra(benchmark::State& state)
{
    SecretBytes seed = Mnemonic::seed(phrase, "");
    for (auto _ : state) {
        HDKey master(seed);
        for (int i = 0; i < 100; ++i) {
            HDKey key = master.derive("m/44'/60'/0'/0/" + std::to_string(i));
            auto account = Accounts::evm(BytesView(key.privateKey()));
            benchmark::DoNotOptimize(account.address.data());
        }
    }
}

Ethereum::Transaction transaction(uint64_t nonce)
{
    Ethereum::Transaction tx;
    tx.chainId = 1;
    tx.nonce = nonce;
    tx.gasLimit = UIntBytes(21000);
    tx.to = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
    tx.value = *UIntBytes::fromText("1000000000000000000");
    tx.fees = Ethereum::Transaction::EIP1559{*UIntBytes::fromText("30000000000"), *UIntBytes::fromText("1000000000")};
    return tx;
}

const Bytes devKey = [] {
    Bytes key(32);
    const char* hexKey = "ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";
    for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(std::stoi(std::string(hexKey + 2 * i, 2), nullptr, 16));
    return key;
}();

void sign1000Type2Kovra(benchmark::State& state)
{
    for (auto _ : state) {
        for (uint64_t nonce = 0; nonce < 1000; ++nonce) {
            auto signed_ = Ethereum::sign(transaction(nonce), devKey);
            benchmark::DoNotOptimize(signed_.raw.data());
        }
    }
}

// Only the libsecp256k1 signatures of the same 1,000 digests: the floor under our signing.
void sign1000Type2Direct(benchmark::State& state)
{
    secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    std::vector<Hash256> digests;
    for (uint64_t nonce = 0; nonce < 1000; ++nonce) digests.push_back(Hashes::keccak256(asBytes(std::to_string(nonce))));
    for (auto _ : state) {
        for (const auto& digest : digests) {
            secp256k1_ecdsa_recoverable_signature signature;
            secp256k1_ecdsa_sign_recoverable(context, &signature, digest.data(), devKey.data(), nullptr, nullptr);
            benchmark::DoNotOptimize(signature);
        }
    }
    secp256k1_context_destroy(context);
}

} // namespace

BENCHMARK(phraseToSeedKovra)->Name("phrase to seed/kovra")->Unit(benchmark::kMicrosecond);
BENCHMARK(phraseToSeedDirect)->Name("phrase to seed/direct")->Unit(benchmark::kMicrosecond);
BENCHMARK(derive100AccountsKovra)->Name("derive 100 EVM accounts/kovra")->Unit(benchmark::kMicrosecond);
BENCHMARK(sign1000Type2Kovra)->Name("sign 1000 type-2 txs/kovra")->Unit(benchmark::kMicrosecond);
BENCHMARK(sign1000Type2Direct)->Name("sign 1000 type-2 txs/direct")->Unit(benchmark::kMicrosecond);
