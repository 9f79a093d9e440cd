/*
 * Turns a recovery phrase or an imported key into EVM and Solana accounts, and formats and checks
 * EVM addresses. A phrase goes through its seed and a derivation path to raw key bytes, while
 * imported text is decoded to the same kind of bytes. The overloads that take raw bytes then build
 * the account, so both routes give equal accounts for equal keys. Key material held in plain
 * strings or byte vectors is overwritten by hand after it is copied into a secret container.
 */
#include "Keys/Accounts.hpp"

#include <array>
#include <memory>

#include <openssl/evp.h>

#include "Crypto/CryptoError.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/Hex.hpp"
#include "Keys/HDKey.hpp"
#include "Keys/KeyText.hpp"
#include "Keys/Mnemonic.hpp"
#include "Keys/Secp256k1.hpp"

namespace kovra::Accounts {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void wipe(Bytes& bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

} // namespace

std::string EVMAccount::ulvarAddress() const
{
    std::string text = address;
    for (char& c : text) c = lower(c);
    return text;
}

EVMAccount evm(std::string_view mnemonic, int64_t index)
{
    SecretBytes seed = Mnemonic::seed(mnemonic, "");
    // The index is not checked here but by the path parser: -1 becomes a component with a minus
    // before a non-zero value, and 2147483648 reaches the 2^31 limit, so derive refuses both.
    HDKey key = HDKey(seed).derive("m/44'/60'/0'/0/" + std::to_string(index));
    return evm(BytesView(key.privateKey()));
}

EVMAccount evm(std::string_view privateKeyHex)
{
    const auto key = KeyText::privateKey(Blanks::trim(privateKeyHex));
    if (!key) throw AccountError();
    return evm(BytesView(*key));
}

EVMAccount evm(BytesView privateKey)
{
    Bytes publicKey = Secp256k1::publicKey(privateKey, false);
    EVMAccount account;
    account.privateKey = SecretString("0x");
    // The hex text is a plain string, so it is wiped once the SecretString holds its own copy.
    std::string digits = hex(privateKey);
    account.privateKey.append(digits);
    OPENSSL_cleanse(digits.data(), digits.size());
    account.address = address(publicKey);
    return account;
}

Bytes ed25519PublicKey(BytesView seed)
{
    if (seed.size() != 32) throw AccountError();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), EVP_PKEY_free);
    if (!key) throw CryptoError::failed("ed25519 key");
    Bytes publicKey(32);
    // In and out value: the call reads it as the room in the buffer and writes back the length of
    // the key.
    std::size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1 || length != 32)
        throw CryptoError::failed("ed25519 key");
    return publicKey;
}

SolanaAccount solana(std::string_view mnemonic, int64_t index)
{
    // Must come before the cast to 32 bits below: 4294967296 would wrap to 0 and give the keys of
    // account 0.
    if (index < 0 || index > int64_t{0xFFFFFFFF}) throw AccountError();
    SecretBytes seed = Mnemonic::seed(mnemonic, "");
    // No hardened bits here, because SLIP10::ed25519 sets the bit on each index itself.
    const std::array<uint32_t, 4> path = {44, 501, static_cast<uint32_t>(index), 0};
    SecretBytes keySeed = SLIP10::ed25519(seed, path);
    return solana(BytesView(keySeed));
}

SolanaAccount solana(BytesView seed)
{
    Bytes publicKey = ed25519PublicKey(seed);
    SecretBytes secret(seed.begin(), seed.end());
    secret.insert(secret.end(), publicKey.begin(), publicKey.end());
    std::string text = Base58::encode(secret);
    SolanaAccount account{SecretString(text), Base58::encode(publicKey)};
    OPENSSL_cleanse(text.data(), text.size());
    return account;
}

SolanaAccount solana(std::string_view privateKey)
{
    auto decoded = Base58::decode(Blanks::trim(privateKey));
    if (!decoded || decoded->size() != 64) {
        // The decoded bytes may be a key of the wrong length, so they are wiped before the throw
        // as well.
        if (decoded) wipe(*decoded);
        throw AccountError();
    }
    SecretBytes secret(decoded->begin(), decoded->end());
    wipe(*decoded);
    SolanaAccount account = solana(BytesView(secret).first(32));
    // The account above was built from the first half alone; this compares the derived public key
    // with the second half of the text. The temporary vector lives until the whole condition is
    // evaluated, so its iterator stays valid.
    if (!std::equal(secret.begin() + 32, secret.end(), ed25519PublicKey(BytesView(secret).first(32)).begin()))
        throw AccountError();
    return account;
}

std::string address(BytesView uncompressedPublicKey)
{
    // Keccak runs over the 64 coordinate bytes without the format byte. The empty case is kept
    // apart because subspan(1) of an empty view is undefined.
    Hash256 hash = Hashes::keccak256(uncompressedPublicKey.empty() ? uncompressedPublicKey
                                                                  : uncompressedPublicKey.subspan(1));
    return checksum(hex(BytesView(hash).subspan(12)));
}

std::string checksum(std::string_view text)
{
    if (text.starts_with("0x")) text.remove_prefix(2);
    std::string lowered(text);
    for (char& c : lowered) c = lower(c);
    std::string hashHex = hex(Hashes::keccak256(asBytes(lowered)));
    std::string out = "0x";
    // A letter turns upper case when the hash digit at its position is 8 or more: 'b' over 'a'
    // gives 'B', 'b' over '7' stays 'b'. Decimal digits stay as they are. The hash has 64 digits,
    // so longer text is cut there.
    for (std::size_t i = 0; i < lowered.size() && i < hashHex.size(); ++i) {
        char c = lowered[i];
        bool letter = c >= 'a' && c <= 'z';
        out.push_back(letter && hashHex[i] >= '8' ? upper(c) : c);
    }
    return out;
}

bool isEVMAddress(std::string_view text)
{
    if (text.starts_with("0x")) text.remove_prefix(2);
    if (text.size() != 40) return false;
    bool hasUpper = false, hasLower = false;
    for (char c : text) {
        if (!isHexDigit(c)) return false;
        hasUpper = hasUpper || (c >= 'A' && c <= 'F');
        hasLower = hasLower || (c >= 'a' && c <= 'f');
    }
    // Text in one case, or with no letters at all, carries no checksum to compare.
    if (!hasUpper || !hasLower) return true;
    return checksum(text) == "0x" + std::string(text);
}

} // namespace kovra::Accounts
