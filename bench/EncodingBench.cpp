// Hot paths of balances and token lists: 256-bit amounts to and from decimal text, their
// products and quotients, Base58 of keys, and the CRC-32 of gzip. Where OpenSSL's BIGNUM or
// zlib does the same job, it runs beside ours as the "direct" variant.
#include <benchmark/benchmark.h>

#include <string>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <zlib.h>

#include "Encoding/Base58.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Gzip.hpp"
#include "Encoding/UIntBytes.hpp"

using namespace kovra;

namespace {

const std::string max256 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
const std::string a256 = "98530234759823475982347598234759823475982374598237459823745982374598237459823";
const std::string b256 = "57896044618658097711785492504343953926634992332820282019728792003956564819949";
const std::string c512 = "9704321678390472356912346192364912364918237649182376491872364981723649871236498712364987162349871623498716238476120938471092384710923847109238471029384710293847";

BigUInt big(const std::string& text) { return *BigUInt::fromText(text); }

struct BN {
    BN(const std::string& text) { BN_dec2bn(&value, text.c_str()); }
    ~BN() { BN_free(value); }
    BIGNUM* value = nullptr;
};

void decimalTextOurs(benchmark::State& state)
{
    const BigUInt value = big(max256);
    for (auto _ : state) benchmark::DoNotOptimize(value.description());
}

void decimalTextDirect(benchmark::State& state)
{
    BN value(max256);
    for (auto _ : state) {
        char* text = BN_bn2dec(value.value);
        benchmark::DoNotOptimize(text);
        OPENSSL_free(text);
    }
}

void parseDecimalOurs(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(BigUInt::fromText(max256));
}

void parseDecimalDirect(benchmark::State& state)
{
    for (auto _ : state) {
        BIGNUM* value = nullptr;
        BN_dec2bn(&value, max256.c_str());
        benchmark::DoNotOptimize(value);
        BN_free(value);
    }
}

void multiplyOurs(benchmark::State& state)
{
    const BigUInt a = big(a256), b = big(b256);
    for (auto _ : state) benchmark::DoNotOptimize(a * b);
}

void multiplyDirect(benchmark::State& state)
{
    BN a(a256), b(b256);
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BIGNUM* product = BN_new();
        BN_mul(product, a.value, b.value, ctx);
        benchmark::DoNotOptimize(product);
        BN_free(product);
    }
    BN_CTX_free(ctx);
}

void divideOurs(benchmark::State& state)
{
    const BigUInt n = big(c512), d = big(b256);
    for (auto _ : state) benchmark::DoNotOptimize(n.quotientAndRemainder(d));
}

void divideDirect(benchmark::State& state)
{
    BN n(c512), d(b256);
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BIGNUM* q = BN_new();
        BIGNUM* r = BN_new();
        BN_div(q, r, n.value, d.value, ctx);
        benchmark::DoNotOptimize(q);
        BN_free(q);
        BN_free(r);
    }
    BN_CTX_free(ctx);
}

void divide256Ours(benchmark::State& state)
{
    const BigUInt n = big(max256), d = big(b256);
    for (auto _ : state) benchmark::DoNotOptimize(n.quotientAndRemainder(d));
}

void weiToEther(benchmark::State& state)
{
    const BigUInt n = big(a256), d = BigUInt::pow10(18);
    for (auto _ : state) benchmark::DoNotOptimize(n.quotientAndRemainder(d));
}

void decimalAmount(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(UIntBytes::decimalAmount("12345.678901234567890123", 18));
}

Bytes keyBytes(std::size_t length)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 97 + 13);
    return bytes;
}

void base58Encode(benchmark::State& state)
{
    const Bytes bytes = keyBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Base58::encode(bytes));
}

void base58Decode(benchmark::State& state)
{
    const std::string text = Base58::encode(keyBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(Base58::decode(text));
}

const Bytes crcInput = keyBytes(64 * 1024);

void crcOurs(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Gzip::crc32(crcInput));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * crcInput.size()));
}

void crcDirect(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(::crc32(0, crcInput.data(), static_cast<uInt>(crcInput.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * crcInput.size()));
}

} // namespace

BENCHMARK(decimalTextOurs)->Name("decimal text of 2^256-1/kovra")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(decimalTextDirect)->Name("decimal text of 2^256-1/direct")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(parseDecimalOurs)->Name("parse 78 decimal digits/kovra")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(parseDecimalDirect)->Name("parse 78 decimal digits/direct")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(multiplyOurs)->Name("multiply 256 x 256 bits/kovra")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(multiplyDirect)->Name("multiply 256 x 256 bits/direct")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(divideOurs)->Name("divide 512 by 256 bits/kovra")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(divideDirect)->Name("divide 512 by 256 bits/direct")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(divide256Ours)->Name("divide 256 by 256 bits")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(weiToEther)->Name("divide 256 bits by 10^18")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(decimalAmount)->Name("decimalAmount 12345.678… (18)")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(base58Encode)->Name("Base58 encode")->Arg(32)->Arg(64)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(base58Decode)->Name("Base58 decode")->Arg(32)->Arg(64)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(crcOurs)->Name("CRC-32 of 64 KiB/kovra")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(crcDirect)->Name("CRC-32 of 64 KiB/direct")->Repetitions(5)->ReportAggregatesOnly(true);
