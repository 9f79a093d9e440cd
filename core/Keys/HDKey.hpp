#pragma once
// BIP-32 private derivation of secp256k1 keys, with text paths such as m/44'/60'/0'/0/0. Only
// what account derivation needs: no extended public keys, no serialised keys, no fingerprints.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    HDKey(const HDKey& other);
    HDKey(HDKey&& other) noexcept;
    HDKey& operator=(const HDKey& other);
    HDKey& operator=(HDKey&& other) noexcept;
    ~HDKey() = default;

    // The key at a path below this one. "m" and "m/" give this key; doubled "/" count as one.
    // Throws PathError, or the key errors of child(). The parents of the last key derived are kept,
    // so a path that shares its start with the one before (the accounts of one phrase share all but
    // their last step) only derives the rest. Safe from several threads on one key.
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

    struct Node {
        SecretBytes privateKey;
        SecretBytes chainCode;
        SecretBytes publicKey; // compressed; empty until a normal child needs it
    };

    // The parents of the last key derived from this one (or a longer path that holds it): nodes[i]
    // sits at the first i + 1 indexes of path. Never deeper than a few levels, whatever the path.
    struct Trail {
        std::vector<uint32_t> path;
        std::vector<Node> nodes;
        SecretBytes publicKey; // this key's own, once a normal child needed it
    };

    // One step of private derivation; a normal index fills in the parent's public key when empty.
    static Node childNode(const SecretBytes& key, const SecretBytes& chainCode, SecretBytes& publicKey, uint32_t index);
    HDKey at(std::span<const uint32_t> path) const;

    SecretBytes privateKey_;
    SecretBytes chainCode_;
    mutable std::mutex trailLock_;
    mutable Trail trail_;
};

// SLIP-10 derivation of ed25519 keys: every step hardened.
namespace SLIP10 {

// The 32-byte ed25519 key seed at the path (indexes with or without the hardened bit; an empty
// path gives the master key).
SecretBytes ed25519(BytesView seed, std::span<const uint32_t> path);

} // namespace SLIP10
} // namespace kovra
