// The key and signing work of a wallet session: phrase → seed, 100 EVM accounts from a seed, 1,000
// signed type-2 transactions; against ethers v6 in node, and against the bare libraries doing the
// same steps (OpenSSL's PBKDF2 and HMAC; libsecp256k1, Crypto++'s Keccak and a hand-written RLP
// encoding).
#include <array>
#include <cstring>

#include <cryptopp/keccak.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include "BenchRow.hpp"
#include "NodePeer.hpp"

#include "Encoding/Hex.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/HDKey.hpp"
#include "Keys/Mnemonic.hpp"
#include "Signing/Ethereum.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

const std::string phrase = "test test test test test test test test test test test junk";
const Bytes devKey = *fromHex("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");
const Bytes recipient = *fromHex("70997970C51812dc3A010C7d01b50e0d17dc79C8");

void phraseToSeed()
{
    auto seed = Mnemonic::seed(phrase, "");
    benchmark::DoNotOptimize(seed.data());
}

void phraseToSeedDirect()
{
    uint8_t seed[64];
    PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()), reinterpret_cast<const uint8_t*>("mnemonic"), 8, 2048,
                      EVP_sha512(), sizeof seed, seed);
    benchmark::DoNotOptimize(seed);
}

void derive100Accounts()
{
    static const SecretBytes seed = Mnemonic::seed(phrase, "");
    HDKey master(seed);
    for (int i = 0; i < 100; ++i) {
        HDKey key = master.derive("m/44'/60'/0'/0/" + std::to_string(i));
        auto account = Accounts::evm(BytesView(key.privateKey()));
        benchmark::DoNotOptimize(account.address.data());
    }
}

// The floor under our derivation: BIP-32 along the same path with OpenSSL's HMAC-SHA512 and
// libsecp256k1 straight, down to the same checksummed address text.
class RawDeriver {
public:
    RawDeriver() : context_(secp256k1_context_create(SECP256K1_CONTEXT_NONE))
    {
        const SecretBytes seed = Mnemonic::seed(phrase, "");
        mac(reinterpret_cast<const uint8_t*>("Bitcoin seed"), 12, seed.data(), seed.size(), master_);
    }
    ~RawDeriver()
    {
        secp256k1_context_destroy(context_);
        EVP_MAC_CTX_free(hmac_);
    }
    RawDeriver(const RawDeriver&) = delete;
    RawDeriver& operator=(const RawDeriver&) = delete;

    // 64 bytes: a key, then its chain code; and the key's compressed public key once known.
    struct Node {
        uint8_t bytes[64];
        uint8_t publicKey[33];
        bool hasPublicKey = false;
    };

    // m/44'/60'/0'/0, the parent of every account's key, with its public key (which every child's
    // HMAC takes).
    Node parent() const
    {
        constexpr uint32_t hardened = 0x80000000;
        Node node;
        std::memcpy(node.bytes, master_, sizeof node.bytes);
        for (uint32_t child : {44 | hardened, 60 | hardened, hardened, 0u}) node = derive(node, child);
        secp256k1_pubkey key;
        require(secp256k1_ec_pubkey_create(context_, &key, node.bytes) == 1, "bad key");
        std::size_t size = sizeof node.publicKey;
        secp256k1_ec_pubkey_serialize(context_, node.publicKey, &size, &key, SECP256K1_EC_COMPRESSED);
        node.hasPublicKey = true;
        return node;
    }

    // The address of m/44'/60'/0'/0/index, derived from the master.
    std::string address(uint32_t index) const { return addressOf(derive(parent(), index)); }
    // The same address from its parent, derived once for many accounts.
    std::string address(const Node& parentNode, uint32_t index) const { return addressOf(derive(parentNode, index)); }

private:
    Node derive(const Node& node, uint32_t child) const
    {
        constexpr uint32_t hardened = 0x80000000;
        uint8_t data[37];
        if (child >= hardened) {
            data[0] = 0;
            std::memcpy(data + 1, node.bytes, 32);
        } else if (node.hasPublicKey) {
            std::memcpy(data, node.publicKey, 33);
        } else {
            secp256k1_pubkey key;
            require(secp256k1_ec_pubkey_create(context_, &key, node.bytes) == 1, "bad key");
            std::size_t size = 33;
            secp256k1_ec_pubkey_serialize(context_, data, &size, &key, SECP256K1_EC_COMPRESSED);
        }
        for (int i = 0; i < 4; ++i) data[33 + i] = static_cast<uint8_t>(child >> (24 - 8 * i));
        uint8_t out[64];
        mac(node.bytes + 32, 32, data, sizeof data, out);
        Node next = node;
        next.hasPublicKey = false;
        require(secp256k1_ec_seckey_tweak_add(context_, next.bytes, out) == 1, "bad tweak");
        std::memcpy(next.bytes + 32, out + 32, 32);
        return next;
    }

    std::string addressOf(const Node& node) const
    {
        secp256k1_pubkey key;
        require(secp256k1_ec_pubkey_create(context_, &key, node.bytes) == 1, "bad key");
        uint8_t full[65];
        std::size_t size = sizeof full;
        secp256k1_ec_pubkey_serialize(context_, full, &size, &key, SECP256K1_EC_UNCOMPRESSED);
        uint8_t digest[32];
        CryptoPP::Keccak_256().CalculateDigest(digest, full + 1, 64);
        const std::string digits = hex(BytesView(digest + 12, 20));
        uint8_t checksum[32];
        CryptoPP::Keccak_256().CalculateDigest(checksum, reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
        std::string text = "0x" + digits;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const uint8_t nibble = i % 2 ? checksum[i / 2] & 0x0f : checksum[i / 2] >> 4;
            if (nibble >= 8 && digits[i] >= 'a') text[2 + i] = static_cast<char>(digits[i] - 'a' + 'A');
        }
        return text;
    }

    // HMAC-SHA512 from a context prepared once (the MAC fetched, its digest chosen) and copied for
    // each key, as the fastest use of OpenSSL 3 does it: its one-shot HMAC() looks both up by name
    // at every call, which would make this floor slower than the code it is the floor of.
    void mac(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t size, uint8_t* out) const
    {
        EVP_MAC_CTX* context = EVP_MAC_CTX_dup(hmac_);
        std::size_t length = 0;
        const bool done = context && EVP_MAC_init(context, key, keySize, nullptr) == 1
                          && EVP_MAC_update(context, data, size) == 1 && EVP_MAC_final(context, out, &length, 64) == 1;
        EVP_MAC_CTX_free(context);
        require(done && length == 64, "HMAC failed");
    }

    static EVP_MAC_CTX* preparedHMAC()
    {
        EVP_MAC* algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* context = algorithm ? EVP_MAC_CTX_new(algorithm) : nullptr;
        EVP_MAC_free(algorithm);
        char digest[] = "SHA512";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
        require(context && EVP_MAC_CTX_set_params(context, params) == 1, "HMAC-SHA512 unavailable");
        return context;
    }

    EVP_MAC_CTX* hmac_ = preparedHMAC();
    secp256k1_context* context_;
    uint8_t master_[64];
};

const RawDeriver& rawDeriver()
{
    static const RawDeriver deriver;
    // Both sides must reach the same addresses, or the comparison says nothing.
    static const bool same = [] {
        const SecretBytes seed = Mnemonic::seed(phrase, "");
        const HDKey master(seed);
        for (uint32_t i : {0u, 7u}) {
            HDKey key = master.derive("m/44'/60'/0'/0/" + std::to_string(i));
            const std::string ours = Accounts::evm(BytesView(key.privateKey())).address;
            if (ours != deriver.address(i) || ours != deriver.address(deriver.parent(), i)) return false;
        }
        return true;
    }();
    require(same, "the raw derivation reaches other addresses than ours");
    return deriver;
}

void derive100AccountsRaw()
{
    const RawDeriver& deriver = rawDeriver();
    for (uint32_t i = 0; i < 100; ++i) benchmark::DoNotOptimize(deriver.address(i).data());
}

// Like for like with ours, which keeps the nodes along the path it derived last: the parent and its
// public key are derived once for the hundred accounts.
void derive100AccountsRawFromParent()
{
    const RawDeriver& deriver = rawDeriver();
    const RawDeriver::Node parent = deriver.parent();
    for (uint32_t i = 0; i < 100; ++i) benchmark::DoNotOptimize(deriver.address(parent, i).data());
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

void sign1000()
{
    for (uint64_t nonce = 0; nonce < 1000; ++nonce) {
        auto signed_ = Ethereum::sign(transaction(nonce), devKey);
        benchmark::DoNotOptimize(signed_.raw.data());
    }
}

// The floor under our signing: the same type-2 encodings, digests and signatures written straight
// onto the libraries, into fixed buffers.
class RawSigner {
public:
    RawSigner() : context_(secp256k1_context_create(SECP256K1_CONTEXT_NONE)) {}
    ~RawSigner() { secp256k1_context_destroy(context_); }

    // The signed encoding (type byte first) and its hash.
    std::size_t sign(uint64_t nonce, uint8_t* out, uint8_t* hash)
    {
        uint8_t fields[192];
        std::size_t length = unsignedFields(nonce, fields);
        uint8_t message[200];
        std::size_t size = envelope(fields, length, message);
        uint8_t digest[32];
        CryptoPP::Keccak_256().CalculateDigest(digest, message, size);

        secp256k1_ecdsa_recoverable_signature signature;
        secp256k1_ecdsa_sign_recoverable(context_, &signature, digest, devKey.data(), nullptr, nullptr);
        uint8_t compact[64];
        int recovery = 0;
        secp256k1_ecdsa_recoverable_signature_serialize_compact(context_, compact, &recovery, &signature);
        length = appendUInt(fields, length, static_cast<uint64_t>(recovery));
        length = appendScalar(fields, length, compact);
        length = appendScalar(fields, length, compact + 32);
        size = envelope(fields, length, out);
        CryptoPP::Keccak_256().CalculateDigest(hash, out, size);
        return size;
    }

private:
    static std::size_t appendUInt(uint8_t* at, std::size_t length, uint64_t value)
    {
        uint8_t digits[8];
        int count = 0;
        for (uint64_t rest = value; rest; rest >>= 8) ++count;
        for (int i = 0; i < count; ++i) digits[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
        return appendBytes(at, length, digits, static_cast<std::size_t>(count));
    }
    static std::size_t appendBytes(uint8_t* at, std::size_t length, const uint8_t* bytes, std::size_t count)
    {
        if (count == 1 && bytes[0] < 0x80) {
            at[length] = bytes[0];
            return length + 1;
        }
        at[length++] = static_cast<uint8_t>(0x80 + count);
        std::memcpy(at + length, bytes, count);
        return length + count;
    }
    static std::size_t appendScalar(uint8_t* at, std::size_t length, const uint8_t* scalar)
    {
        std::size_t skip = 0;
        while (skip < 32 && scalar[skip] == 0) ++skip;
        return appendBytes(at, length, scalar + skip, 32 - skip);
    }
    static std::size_t unsignedFields(uint64_t nonce, uint8_t* at)
    {
        std::size_t length = appendUInt(at, 0, 1);
        length = appendUInt(at, length, nonce);
        length = appendUInt(at, length, 1'000'000'000);
        length = appendUInt(at, length, 30'000'000'000);
        length = appendUInt(at, length, 21000);
        length = appendBytes(at, length, recipient.data(), recipient.size());
        length = appendUInt(at, length, 1'000'000'000'000'000'000);
        at[length++] = 0x80; // no data
        at[length++] = 0xc0; // no access list
        return length;
    }
    // 0x02 and the fields as one RLP list.
    static std::size_t envelope(const uint8_t* fields, std::size_t length, uint8_t* out)
    {
        std::size_t at = 0;
        out[at++] = 0x02;
        if (length < 56) {
            out[at++] = static_cast<uint8_t>(0xc0 + length);
        } else {
            out[at++] = 0xf8;
            out[at++] = static_cast<uint8_t>(length);
        }
        std::memcpy(out + at, fields, length);
        return at + length;
    }

    secp256k1_context* context_;
};

RawSigner& rawSigner()
{
    static RawSigner signer;
    // Both sides must produce the same bytes, or the comparison says nothing.
    static const bool same = [] {
        uint8_t raw[200], hash[32];
        const std::size_t size = signer.sign(7, raw, hash);
        const auto ours = Ethereum::sign(transaction(7), devKey);
        return ours.raw == "0x" + hex(BytesView(raw, size)) && ours.hash == "0x" + hex(BytesView(hash, 32));
    }();
    require(same, "the raw encoding differs from ours");
    return signer;
}

void sign1000Raw()
{
    RawSigner& signer = rawSigner();
    for (uint64_t nonce = 0; nonce < 1000; ++nonce) {
        uint8_t raw[200], hash[32];
        benchmark::DoNotOptimize(signer.sign(nonce, raw, hash));
        benchmark::DoNotOptimize(raw);
        benchmark::DoNotOptimize(hash);
    }
}

const Rows rows{
    {.name = "phrase → seed",
     .ours = repeat(phraseToSeed),
     .reference = "OpenSSL PBKDF2, 2,048 rounds",
     .theirs = repeat(phraseToSeedDirect),
     .target = Target::atMost(1.05)},
    {.name = "phrase → seed", .ours = repeat(phraseToSeed), .reference = "ethers (node)", .theirs = inNode("seed")},
    // ethers runs at one of two speeds per node process (V8's BigInt code): the aim is ≥ 35× its
    // fast one, and our floor is the raw derivation.
    {.name = "derive 100 EVM accounts",
     .ours = repeat(derive100Accounts),
     .reference = "ethers (node)",
     .theirs = inNode("derive100"),
     .target = Target::fasterBy(35)},
    // From the master for every account: ours keeps the parent, so this row is not like for like
    // and has no aim; the next one is.
    {.name = "derive 100 EVM accounts",
     .ours = repeat(derive100Accounts),
     .reference = "raw BIP-32 from the master",
     .theirs = repeat(derive100AccountsRaw)},
    {.name = "derive 100 EVM accounts",
     .ours = repeat(derive100Accounts),
     .reference = "raw BIP-32 from the parent",
     .theirs = repeat(derive100AccountsRawFromParent),
     .target = Target::atMost(1.05)},
    {.name = "sign 1000 type-2 txs",
     .ours = repeat(sign1000),
     .reference = "ethers (node)",
     .theirs = inNode("sign1000"),
     .target = Target::fasterBy(10)},
    {.name = "sign 1000 type-2 txs",
     .ours = repeat(sign1000),
     .reference = "libsecp256k1 + Keccak + RLP",
     .theirs = repeat(sign1000Raw),
     .target = Target::atMost(1.2)},
};

} // namespace
