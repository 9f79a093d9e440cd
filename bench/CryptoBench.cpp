// Our crypto wrappers against the same operation done directly with OpenSSL / Crypto++.
// The wrappers must add no measurable cost.
#include <benchmark/benchmark.h>

#include <array>

#include <cryptopp/keccak.h>
#include <openssl/evp.h>

#include "Crypto/Hashes.hpp"
#include "Crypto/Primitives.hpp"

using namespace kovra;

namespace {

const std::string password = "correct horse battery staple";
const std::array<uint8_t, 16> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int rounds = 100000;

void pbkdf2Ours(benchmark::State& state, uint32_t prf)
{
    for (auto _ : state) {
        auto key = Primitives::pbkdf2(asBytes(password), salt, rounds, 32, prf);
        benchmark::DoNotOptimize(key.data());
    }
}

void pbkdf2Direct(benchmark::State& state, const EVP_MD* digest)
{
    for (auto _ : state) {
        std::array<uint8_t, 32> key;
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), salt.size(), rounds,
                          digest, key.size(), key.data());
        benchmark::DoNotOptimize(key.data());
    }
}

void pbkdf2SHA512Ours(benchmark::State& state) { pbkdf2Ours(state, Primitives::prfHmacSHA512); }
void pbkdf2SHA512Direct(benchmark::State& state) { pbkdf2Direct(state, EVP_sha512()); }
void pbkdf2SHA256Ours(benchmark::State& state) { pbkdf2Ours(state, Primitives::prfHmacSHA256); }
void pbkdf2SHA256Direct(benchmark::State& state) { pbkdf2Direct(state, EVP_sha256()); }

const std::array<uint8_t, 32> keccakInput = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

void keccakOurs(benchmark::State& state)
{
    for (auto _ : state) {
        auto digest = Hashes::keccak256(keccakInput);
        benchmark::DoNotOptimize(digest);
    }
}

void keccakDirect(benchmark::State& state)
{
    for (auto _ : state) {
        std::array<uint8_t, 32> digest;
        CryptoPP::Keccak_256 keccak;
        keccak.CalculateDigest(digest.data(), keccakInput.data(), keccakInput.size());
        benchmark::DoNotOptimize(digest);
    }
}

} // namespace

// Each pair runs back to back, repeated, so both see the same machine state.
BENCHMARK(pbkdf2SHA512Ours)->Name("PBKDF2-HMAC-SHA512 100k/kovra")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);
BENCHMARK(pbkdf2SHA512Direct)->Name("PBKDF2-HMAC-SHA512 100k/direct")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);
BENCHMARK(pbkdf2SHA256Ours)->Name("PBKDF2-HMAC-SHA256 100k/kovra")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);
BENCHMARK(pbkdf2SHA256Direct)->Name("PBKDF2-HMAC-SHA256 100k/direct")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);
BENCHMARK(keccakOurs)->Name("Keccak-256 of 32 bytes/kovra")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(keccakDirect)->Name("Keccak-256 of 32 bytes/direct")->Repetitions(5)->ReportAggregatesOnly(true);
