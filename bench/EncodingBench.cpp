// Hot paths of balances and token lists: 256-bit amounts to and from decimal text, their products
// and quotients, Base58 of keys, and the CRC-32 of gzip. Where OpenSSL's BIGNUM or zlib does the
// same job, it is the reference.
#include <string>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <zlib.h>

#include "BenchRow.hpp"

#include "Encoding/Base58.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Gzip.hpp"
#include "Encoding/UIntBytes.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

const std::string max256 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
const std::string a256 = "98530234759823475982347598234759823475982374598237459823745982374598237459823";
const std::string b256 = "57896044618658097711785492504343953926634992332820282019728792003956564819949";
const std::string c512 = "9704321678390472356912346192364912364918237649182376491872364981723649871236498712364987162349871623498716238476120938471092384710923847109238471029384710293847";

// The result is dereferenced unchecked, so the text must be one that `fromText` accepts.
BigUInt big(const std::string& text) { return *BigUInt::fromText(text); }

// One BIGNUM per text, kept for the whole run like the BigUInt values of our side.
struct BN {
    // BN_dec2bn allocates a number when the pointer it is given is null. `value` is already null
    // here, because member initialisers run before the constructor's body.
    explicit BN(const std::string& text) { BN_dec2bn(&value, text.c_str()); }
    ~BN() { BN_free(value); }
    BIGNUM* value = nullptr;
};

// Globals of one file are initialised in the order they are written, so these must stay below the
// texts they are made from.
const BigUInt bigMax = big(max256), bigA = big(a256), bigB = big(b256), bigC = big(c512);
const BN bnMax(max256), bnA(a256), bnB(b256), bnC(c512);

// Scratch space shared by the multiply and divide references, so that they do not pay for a new
// context in each operation. It lives until the process ends and must not be used from two threads
// at once.
BN_CTX* bnContext()
{
    static BN_CTX* context = BN_CTX_new();
    return context;
}

Bytes keyBytes(std::size_t length)
{
    Bytes bytes(length);
    // Gives the same bytes in every run: 13, 110, 207, then 304 cut to 48. As 97 is odd, all 256
    // byte values appear before the pattern repeats. The first byte is not zero, so the Base58
    // rows do not measure the special case of leading zeros.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 97 + 13);
    return bytes;
}

const Bytes key32 = keyBytes(32), key64 = keyBytes(64);
// Input for the decode rows, encoded once from the keys above, which must therefore be initialised
// first.
const std::string text32 = Base58::encode(key32), text64 = Base58::encode(key64);
const Bytes crcInput = keyBytes(64 * 1024);

// Rows without a reference show our figure alone, with no ratio.
const Rows rows{
    {.name = "decimal text of 2^256-1",
     .ours = repeat([] { benchmark::DoNotOptimize(bigMax.description()); }),
     .reference = "OpenSSL BN_bn2dec",
     .theirs = repeat([] {
         // BN_bn2dec returns a newly allocated string, so its allocation and release count as part
         // of the operation.
         char* text = BN_bn2dec(bnMax.value);
         benchmark::DoNotOptimize(text);
         OPENSSL_free(text);
     })},
    {.name = "parse 78 decimal digits",
     .ours = repeat([] { benchmark::DoNotOptimize(BigUInt::fromText(max256)); }),
     .reference = "OpenSSL BN_dec2bn",
     .theirs = repeat([] {
         // Null again for each operation, so that every parse allocates its number instead of
         // reusing the last one.
         BIGNUM* value = nullptr;
         BN_dec2bn(&value, max256.c_str());
         benchmark::DoNotOptimize(value);
         BN_free(value);
     })},
    {.name = "multiply 256 x 256 bits",
     .ours = repeat([] { benchmark::DoNotOptimize(bigA * bigB); }),
     .reference = "OpenSSL BN_mul",
     .theirs = repeat([] {
         // A new result for each product, so the reference also pays for creating its value.
         BIGNUM* product = BN_new();
         BN_mul(product, bnA.value, bnB.value, bnContext());
         benchmark::DoNotOptimize(product);
         BN_free(product);
     })},
    {.name = "divide 512 by 256 bits",
     .ours = repeat([] { benchmark::DoNotOptimize(bigC.quotientAndRemainder(bigB)); }),
     .reference = "OpenSSL BN_div",
     .theirs = repeat([] {
         BIGNUM* q = BN_new();
         BIGNUM* r = BN_new();
         // Asks for quotient and remainder together, to match `quotientAndRemainder` on our side.
         BN_div(q, r, bnC.value, bnB.value, bnContext());
         benchmark::DoNotOptimize(q);
         BN_free(q);
         BN_free(r);
     })},
    {.name = "divide 256 by 256 bits", .ours = repeat([] { benchmark::DoNotOptimize(bigMax.quotientAndRemainder(bigB)); })},
    {.name = "divide 256 bits by 10^18", .ours = repeat([] {
         // Computed in the first operation, which falls in the runner's warm-up, so the rounds
         // time the division only.
         static const BigUInt weiPerEther = BigUInt::pow10(18);
         benchmark::DoNotOptimize(bigA.quotientAndRemainder(weiPerEther));
     })},
    {.name = "decimalAmount 12345.678… (18)",
     .ours = repeat([] { benchmark::DoNotOptimize(UIntBytes::decimalAmount("12345.678901234567890123", 18)); })},
    {.name = "Base58 encode 32 bytes", .ours = repeat([] { benchmark::DoNotOptimize(Base58::encode(key32)); })},
    {.name = "Base58 encode 64 bytes", .ours = repeat([] { benchmark::DoNotOptimize(Base58::encode(key64)); })},
    {.name = "Base58 decode 32 bytes", .ours = repeat([] { benchmark::DoNotOptimize(Base58::decode(text32)); })},
    {.name = "Base58 decode 64 bytes", .ours = repeat([] { benchmark::DoNotOptimize(Base58::decode(text64)); })},
    {.name = "CRC-32 of 64 KiB",
     .ours = repeat([] { benchmark::DoNotOptimize(Gzip::crc32(crcInput)); }),
     .reference = "zlib crc32",
     .theirs = repeat([] { benchmark::DoNotOptimize(::crc32(0, crcInput.data(), static_cast<uInt>(crcInput.size()))); }),
     .target = Target::atMost(1.05)},
};

} // namespace
