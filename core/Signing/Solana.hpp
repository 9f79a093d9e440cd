#pragma once
// Solana legacy transactions: system and token transfers, associated token accounts, program
// addresses, message compilation in web3.js v1's key order, and ed25519 signing. No network.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra::Solana {

class SolanaError : public Error {
public:
    enum class Kind {
        invalidPublicKey, // a public-key text that is not Base58 of 32 bytes (carries the text)
        invalidKey,       // a secret-key text that is not Base58 of 64 bytes
        invalidBlockhash, // a blockhash text that is not Base58 of 32 bytes
        messageTooLarge,  // more keys or accounts than the legacy format's one-byte counts hold
        noProgramAddress, // no bump gives an address off the curve
    };

    explicit SolanaError(Kind kind, std::string publicKey = {});
    Kind kind() const noexcept { return kind_; }
    const std::string& publicKey() const noexcept { return publicKey_; }
    bool operator==(const SolanaError& other) const noexcept
    {
        return kind_ == other.kind_ && publicKey_ == other.publicKey_;
    }

private:
    Kind kind_;
    std::string publicKey_;
};

struct AccountMeta {
    Bytes publicKey; // 32 bytes
    bool isSigner = false;
    bool isWritable = false;
    bool operator==(const AccountMeta&) const = default;
};

struct Instruction {
    Bytes programId;
    std::vector<AccountMeta> accounts; // in the program's order
    Bytes data;
};

struct SignedTransaction {
    Bytes message;
    Bytes signature; // 64 bytes, the fee payer's
    // 0x01 ‖ signature ‖ message: the wire form.
    Bytes serialized() const;
    // Base58 of the signature: the transaction's id on the network.
    std::string id() const;
};

struct ProgramAddress {
    Bytes address;
    uint8_t bump = 0;
};

const Bytes& systemProgram();          // 32 zero bytes
const Bytes& tokenProgram();           // TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA
const Bytes& associatedTokenProgram(); // ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL

Instruction transfer(BytesView from, BytesView to, uint64_t lamports);
Instruction tokenTransfer(BytesView source, BytesView destination, BytesView owner, uint64_t amount);
Instruction createAssociatedTokenAccount(BytesView payer, BytesView associatedToken, BytesView owner,
                                         BytesView mint);

// Bumps 255 down to 0 of SHA-256(seeds ‖ bump ‖ programId ‖ "ProgramDerivedAddress"): the first
// hash off the ed25519 curve.
std::optional<ProgramAddress> findProgramAddress(const std::vector<BytesView>& seeds, BytesView programId);
// Seeds owner, token program, mint under the associated-token program. Throws
// SolanaError(noProgramAddress) should no bump qualify.
Bytes associatedTokenAddress(BytesView mint, BytesView owner);

// The fee payer first (signer, writable), then every other key once with merged flags, stably
// sorted by rank (signer+writable, signer, writable, read-only) and, within a rank, by
// localeOrder of the Base58 texts. Throws invalidBlockhash or messageTooLarge.
Bytes compileMessage(BytesView feePayer, std::string_view recentBlockhash, const std::vector<Instruction>& instructions);

// Signs with a Base58 secret key of 64 bytes (seed ‖ public key), spaces and tabs around it
// ignored. Throws SolanaError(invalidKey).
SignedTransaction sign(BytesView message, std::string_view privateKey);
// Base58 of the signature of the text's UTF-8 bytes.
std::string signMessage(std::string_view message, std::string_view privateKey);
// False when the key text does not decode, the key is not a valid point or the signature fails.
bool verify(BytesView signature, BytesView message, std::string_view publicKey);

// Compact length: 7 bits a byte, low group first, high bit on every byte but the last.
Bytes shortVec(std::size_t count);
// web3.js v1's localeCompare on Base58 texts: case-insensitive, lower case first on a tie.
bool localeOrder(std::string_view a, std::string_view b);

} // namespace kovra::Solana
