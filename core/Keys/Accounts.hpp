#pragma once
// EVM and Solana accounts from a recovery phrase or an imported key, EVM addresses of public
// keys, EIP-55 checksums and the EVM address test. Pure functions; safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra::Accounts {

// An imported key text that does not decode to a key of the right size or, for Solana, whose
// public half is not its own.
class AccountError : public Error {
public:
    enum class Kind { invalidPrivateKey };
    AccountError() : Error("invalid private key") {}
    Kind kind() const noexcept { return Kind::invalidPrivateKey; }
    bool operator==(const AccountError&) const noexcept { return true; }
};

struct EVMAccount {
    SecretString privateKey; // "0x" + 64 lower-case hex digits
    std::string address;     // "0x" + 40 hex digits, EIP-55 mixed case
    // The form used on the Ulvar network: the address in lower case.
    std::string ulvarAddress() const;
    bool operator==(const EVMAccount&) const = default;
};

struct SolanaAccount {
    SecretString privateKey; // Base58 of key seed (32) ‖ public key (32)
    std::string publicKey;   // Base58 of the 32-byte public key: the Solana address
    bool operator==(const SolanaAccount&) const = default;
};

// m/44'/60'/0'/0/<index> from the phrase's seed (empty passphrase; the phrase is not validated).
// A negative index or one of 2^31 or more throws HDKey::PathError.
EVMAccount evm(std::string_view mnemonic, int64_t index);
// Hex text with optional "0x" (lower case only), spaces and tabs around it. Throws AccountError
// unless it is 32 bytes of hex, Secp256k1::KeyError when the key is out of range.
EVMAccount evm(std::string_view privateKeyHex);
// Throws Secp256k1::KeyError for an invalid key.
EVMAccount evm(BytesView privateKey);

// m/44'/501'/<index>'/0' by SLIP-10. An index outside 0…2^32−1 throws AccountError.
SolanaAccount solana(std::string_view mnemonic, int64_t index);
// Base58 of 64 bytes (spaces and tabs around it ignored) whose second half is the public key of
// its first half; else AccountError.
SolanaAccount solana(std::string_view privateKey);
// From a 32-byte ed25519 key seed; throws AccountError for any other length.
SolanaAccount solana(BytesView seed);

// The ed25519 public key of a 32-byte key seed; throws AccountError for any other length.
Bytes ed25519PublicKey(BytesView seed);

// EIP-55 address of a 65-byte uncompressed public key (its first byte is skipped).
std::string address(BytesView uncompressedPublicKey);
// EIP-55 form of an address text (optional lower-case "0x"); the text is not validated.
std::string checksum(std::string_view address);
// 40 hex digits after an optional lower-case "0x", all one case or exact EIP-55.
bool isEVMAddress(std::string_view text);

} // namespace kovra::Accounts
