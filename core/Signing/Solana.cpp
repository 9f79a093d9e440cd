/*
 * Builds legacy Solana messages, signs them with ed25519 through OpenSSL and frames them in wire
 * form. The instruction builders return plain Instruction values; compileMessage merges their
 * accounts with the fee payer into one ordered key table and refers to keys by one-byte index.
 * sign covers exactly the bytes it is given, so a message must be final before it is signed. Token
 * account addresses are derived by associatedTokenAddress through findProgramAddress. The program
 * ids are function-local statics, built on first use and handed out by reference.
 */
#include "Signing/Solana.hpp"

#include <algorithm>
#include <memory>

#include <openssl/evp.h>

#include "Crypto/CryptoError.hpp"
#include "Crypto/Ed25519Curve.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/Blanks.hpp"

namespace kovra::Solana {
namespace {

const char* describe(SolanaError::Kind kind)
{
    switch (kind) {
    case SolanaError::Kind::invalidPublicKey: return "invalid Solana public key";
    case SolanaError::Kind::invalidKey: return "invalid Solana secret key";
    case SolanaError::Kind::invalidBlockhash: return "invalid Solana blockhash";
    case SolanaError::Kind::messageTooLarge: return "Solana message too large";
    case SolanaError::Kind::noProgramAddress: return "no Solana program address";
    }
    return "Solana error";
}

Bytes decodeKnown(std::string_view text)
{
    auto bytes = Base58::decode(text);
    if (!bytes || bytes->size() != 32) std::abort(); // a constant of this file
    return *bytes;
}

// Low byte first: 2 over 4 bytes gives 02 00 00 00. bytes must not exceed 8, as shifting a 64-bit
// value by 64 or more is undefined, and a width too narrow for the value drops its high bytes.
void appendLittleEndian(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void append(Bytes& out, BytesView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Bytes copy(BytesView bytes) { return Bytes(bytes.begin(), bytes.end()); }

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MDContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

PKey signingKey(std::string_view privateKey)
{
    auto decoded = Base58::decode(Blanks::trim(privateKey));
    if (!decoded || decoded->size() != 64) {
        if (decoded) OPENSSL_cleanse(decoded->data(), decoded->size());
        throw SolanaError(SolanaError::Kind::invalidKey);
    }
    // Only the first 32 of the 64 bytes, the seed, are passed: that is the raw Ed25519 private key
    // OpenSSL expects, and it derives the public key itself.
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, decoded->data(), 32), EVP_PKEY_free);
    // Wiped before the null check, so that the throw below cannot skip it.
    OPENSSL_cleanse(decoded->data(), decoded->size());
    if (!key) throw CryptoError::failed("ed25519 key");
    return key;
}

// Lower ranks come first in the key table. Signers thus form one run with the read-only ones at
// its end, and read-only non-signers close the table, which is why three header counts are enough
// to recover the flags of each key.
int rank(const AccountMeta& meta)
{
    if (meta.isSigner) return meta.isWritable ? 0 : 1;
    return meta.isWritable ? 2 : 3;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

// The base class is initialized first, so the error text reads publicKey before the last
// initializer moves it away.
SolanaError::SolanaError(Kind kind, std::string publicKey)
    : Error(describe(kind) + (publicKey.empty() ? std::string() : ": " + publicKey))
    , kind_(kind)
    , publicKey_(std::move(publicKey))
{
}

Bytes SignedTransaction::serialized() const
{
    Bytes out(1 + signature.size() + message.size());
    // The count has the compact form of shortVec(1), so the message must be one that needs a
    // single signer. With a 64-byte signature the message starts at offset 65.
    out[0] = 0x01; // one signature
    std::copy(signature.begin(), signature.end(), out.begin() + 1);
    std::copy(message.begin(), message.end(), out.begin() + 1 + static_cast<std::ptrdiff_t>(signature.size()));
    return out;
}

std::string SignedTransaction::id() const { return Base58::encode(signature); }

const Bytes& systemProgram()
{
    static const Bytes id(32, 0);
    return id;
}

const Bytes& tokenProgram()
{
    static const Bytes id = decodeKnown("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
    return id;
}

const Bytes& associatedTokenProgram()
{
    static const Bytes id = decodeKnown("ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL");
    return id;
}

// The data is 12 bytes, the number 2 in four and the lamports in eight: 1 lamport gives 02 00 00
// 00 01 00 00 00 00 00 00 00. Only from has to sign.
Instruction transfer(BytesView from, BytesView to, uint64_t lamports)
{
    Bytes data;
    appendLittleEndian(data, 2, 4);
    appendLittleEndian(data, lamports, 8);
    return {systemProgram(), {{copy(from), true, true}, {copy(to), false, true}}, std::move(data)};
}

// source and destination are token accounts, while owner is the key that signs for source. owner
// is marked read-only here; if it also pays the fee, compileMessage merges the two entries and it
// stays writable.
Instruction tokenTransfer(BytesView source, BytesView destination, BytesView owner, uint64_t amount)
{
    // Braces make one byte of value 3; parentheses would make three zero bytes.
    Bytes data = {3};
    appendLittleEndian(data, amount, 8);
    return {tokenProgram(),
            {{copy(source), false, true}, {copy(destination), false, true}, {copy(owner), true, false}},
            std::move(data)};
}

// associatedToken is expected to be associatedTokenAddress(mint, owner). Note that owner precedes
// mint here but follows it there, and the compiler cannot catch a swap because both are BytesView.
Instruction createAssociatedTokenAccount(BytesView payer, BytesView associatedToken, BytesView owner,
                                         BytesView mint)
{
    return {associatedTokenProgram(),
            {{copy(payer), true, true},
             {copy(associatedToken), false, true},
             {copy(owner), false, false},
             {copy(mint), false, false},
             {systemProgram(), false, false},
             {tokenProgram(), false, false}},
            {}};
}

// Lays the hash input out once and rewrites only the bump byte for each try. Seeds are joined
// without lengths, so "ab", "c" and "a", "bc" lead to the same address.
std::optional<ProgramAddress> findProgramAddress(const std::vector<BytesView>& seeds, BytesView programId)
{
    static constexpr std::string_view marker = "ProgramDerivedAddress";
    Bytes input;
    for (BytesView seed : seeds) append(input, seed);
    const std::size_t bumpAt = input.size();
    input.push_back(0);
    append(input, programId);
    append(input, asBytes(marker));
    // bump is an int because a uint8_t would wrap from 0 to 255 and the loop would never end.
    for (int bump = 255; bump >= 0; --bump) {
        input[bumpAt] = static_cast<uint8_t>(bump);
        Hash256 hash = Hashes::sha256(input);
        // A hash that is a curve point could be somebody's public key; one off the curve has no
        // private key, so only the program can act for that address.
        if (!Ed25519Curve::isOnCurve(hash)) return ProgramAddress{Bytes(hash.begin(), hash.end()), static_cast<uint8_t>(bump)};
    }
    return std::nullopt;
}

Bytes associatedTokenAddress(BytesView mint, BytesView owner)
{
    auto found = findProgramAddress({owner, tokenProgram(), mint}, associatedTokenProgram());
    if (!found) throw SolanaError(SolanaError::Kind::noProgramAddress);
    return found->address;
}

// Compares in three stages: letters without case, then length, then case. "ab" precedes "ABc" by
// length, and "aB" precedes "AB" because the first differing character is lower case on the left.
// Equal texts give false, as a sort comparator must.
bool localeOrder(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return a[i] >= 'a' && a[i] <= 'z';
    return false;
}

// 300 gives AC 02: the low seven bits are 2C, marked with the high bit because 2 remains. Zero
// still yields one byte, 00.
Bytes shortVec(std::size_t count)
{
    Bytes out;
    for (;;) {
        uint8_t group = count & 0x7F;
        count >>= 7;
        if (count == 0) {
            out.push_back(group);
            return out;
        }
        out.push_back(group | 0x80);
    }
}

Bytes compileMessage(BytesView feePayer, std::string_view recentBlockhash, const std::vector<Instruction>& instructions)
{
    auto blockhash = Base58::decode(recentBlockhash);
    if (!blockhash || blockhash->size() != 32) throw SolanaError(SolanaError::Kind::invalidBlockhash);

    // The fee payer takes slot 0 and is left out of the sort below. Merging can only add flags, so
    // it remains a writable signer.
    std::vector<AccountMeta> metas = {{copy(feePayer), true, true}};
    auto add = [&](const AccountMeta& meta) {
        auto found = std::find_if(metas.begin(), metas.end(), [&](const AccountMeta& m) { return m.publicKey == meta.publicKey; });
        if (found == metas.end()) {
            metas.push_back(meta);
        } else {
            found->isSigner = found->isSigner || meta.isSigner;
            found->isWritable = found->isWritable || meta.isWritable;
        }
    };
    for (const Instruction& instruction : instructions) {
        for (const AccountMeta& meta : instruction.accounts) add(meta);
        // A program id that is also listed as an account is merged, keeping the stronger flags.
        add({instruction.programId, false, false});
    }

    struct Entry {
        AccountMeta meta;
        std::string text;
    };
    // Each Base58 text is computed once here rather than again in every comparison of the sort.
    std::vector<Entry> rest;
    for (std::size_t i = 1; i < metas.size(); ++i) rest.push_back({metas[i], Base58::encode(metas[i].publicKey)});
    std::stable_sort(rest.begin(), rest.end(), [](const Entry& a, const Entry& b) {
        if (rank(a.meta) != rank(b.meta)) return rank(a.meta) < rank(b.meta);
        return localeOrder(a.text, b.text);
    });
    std::vector<AccountMeta> keys = {metas.front()};
    for (auto& entry : rest) keys.push_back(std::move(entry.meta));
    // Instructions name keys by one byte, so 256 keys, indexes 0 to 255, still fit.
    if (keys.size() > 256) throw SolanaError(SolanaError::Kind::messageTooLarge);

    std::size_t signers = 0, readonlySigners = 0, readonlyOthers = 0;
    for (const AccountMeta& key : keys) {
        if (key.isSigner) {
            ++signers;
            if (!key.isWritable) ++readonlySigners;
        } else if (!key.isWritable) {
            ++readonlyOthers;
        }
    }
    // These counts become single header bytes, where 256 would wrap to 0. readonlySigners never
    // exceeds signers and needs no check of its own.
    if (signers > 255 || readonlyOthers > 255) throw SolanaError(SolanaError::Kind::messageTooLarge);

    // The search always succeeds, since every program id and account was added to the table above,
    // and the 256-key limit keeps the index within a byte.
    auto indexOf = [&](const Bytes& publicKey) {
        auto found = std::find_if(keys.begin(), keys.end(), [&](const AccountMeta& k) { return k.publicKey == publicKey; });
        return static_cast<uint8_t>(found - keys.begin());
    };

    Bytes message = {static_cast<uint8_t>(signers), static_cast<uint8_t>(readonlySigners),
                     static_cast<uint8_t>(readonlyOthers)};
    append(message, shortVec(keys.size()));
    for (const AccountMeta& key : keys) append(message, key.publicKey);
    append(message, *blockhash);
    append(message, shortVec(instructions.size()));
    for (const Instruction& instruction : instructions) {
        message.push_back(indexOf(instruction.programId));
        append(message, shortVec(instruction.accounts.size()));
        // Indexes follow the instruction's own account order, repeats included; only the key table
        // is sorted and free of duplicates.
        for (const AccountMeta& meta : instruction.accounts) message.push_back(indexOf(meta.publicKey));
        append(message, shortVec(instruction.data.size()));
        append(message, instruction.data);
    }
    return message;
}

SignedTransaction sign(BytesView message, std::string_view privateKey)
{
    PKey key = signingKey(privateKey);
    MDContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes signature(64);
    std::size_t length = signature.size();
    // The digest argument is null because Ed25519 does its own hashing, and OpenSSL offers it only
    // through the one-shot call. length goes in as the buffer's capacity and comes back as the
    // size written.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1
        || length != 64)
        throw CryptoError::failed("ed25519 sign");
    return {copy(message), std::move(signature)};
}

// The text is signed as it stands, with no prefix, so verify needs the same bytes and the
// signature decoded from Base58.
std::string signMessage(std::string_view message, std::string_view privateKey)
{
    return Base58::encode(sign(asBytes(message), privateKey).signature);
}

bool verify(BytesView signature, BytesView message, std::string_view publicKey)
{
    auto keyBytes = Base58::decode(publicKey);
    if (!keyBytes || keyBytes->size() != 32 || signature.size() != 64) return false;
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, keyBytes->data(), keyBytes->size()), EVP_PKEY_free);
    MDContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The result is compared with 1 because OpenSSL can also return a negative value on error,
    // which a plain truth test would take for success.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

} // namespace kovra::Solana
