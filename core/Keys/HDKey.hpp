#pragma once
// BIP-32 private derivation of secp256k1 keys, with text paths such as m/44'/60'/0'/0/0. Only
// what account derivation needs: no extended public keys, no serialised keys, no fingerprints.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra {

class HDKey {
public:
    // A path that is not "m" followed by decimal components below 2^31, each optionally marked
    // hardened by ' or h. Carries the whole path as passed.
    class PathError : public Error {
    public:
        explicit PathError(std::string path) : Error("invalid derivation path: " + path), path_(std::move(path)) {}
        const std::string& path() const noexcept { return path_; }
        bool operator==(const PathError& other) const noexcept { return path_ == other.path_; }

    private:
        std::string path_;
    };

    static constexpr uint32_t hardened = 0x80000000u;

    // The master key of a seed (HMAC-SHA512 keyed "Bitcoin seed"). Throws
    // Secp256k1::KeyError(invalidPrivateKey) when the left half is not a valid key.
    explicit HDKey(BytesView seed);

    // The key at a path below this one. "m" and "m/" give this key; doubled "/" count as one.
    // Throws PathError, or the key errors of child().
    HDKey derive(std::string_view path) const;

    // Child at an index (hardened from 2^31 up). Throws Secp256k1::KeyError(invalidTweak) when the
    // tweak is not below n or the sum is zero: the next index is not tried.
    HDKey child(uint32_t index) const;

    const SecretBytes& privateKey() const noexcept { return privateKey_; }
    const SecretBytes& chainCode() const noexcept { return chainCode_; }

private:
    HDKey(SecretBytes privateKey, SecretBytes chainCode)
        : privateKey_(std::move(privateKey)), chainCode_(std::move(chainCode))
    {
    }

    SecretBytes privateKey_;
    SecretBytes chainCode_;
};

// SLIP-10 derivation of ed25519 keys: every step hardened.
namespace SLIP10 {

// The 32-byte ed25519 key seed at the path (indexes with or without the hardened bit; an empty
// path gives the master key).
SecretBytes ed25519(BytesView seed, std::span<const uint32_t> path);

} // namespace SLIP10
} // namespace kovra
