#include "Keys/HDKey.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "Crypto/Hashes.hpp"
#include "Keys/Secp256k1.hpp"

namespace kovra {
namespace {

constexpr std::string_view bitcoinSeed = "Bitcoin seed";
constexpr std::string_view ed25519Seed = "ed25519 seed";

void appendIndex(SecretBytes& data, uint32_t index)
{
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(index >> shift));
}

SecretBytes leftHalf(const SecretBytes& mac) { return SecretBytes(mac.begin(), mac.begin() + 32); }
SecretBytes rightHalf(const SecretBytes& mac) { return SecretBytes(mac.begin() + 32, mac.end()); }

// One path component without its hardened marker: optional sign (a minus only before zero),
// decimal digits, a value below 2^31.
std::optional<uint32_t> componentValue(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    if (value >= HDKey::hardened) return std::nullopt;
    return value;
}

// The trail keeps the nodes of the first levels only: account paths are five deep.
constexpr std::size_t trailDepth = 8;

} // namespace

HDKey::HDKey(BytesView seed)
{
    SecretBytes mac = Hashes::hmacSHA512(asBytes(bitcoinSeed), seed);
    privateKey_ = leftHalf(mac);
    chainCode_ = rightHalf(mac);
    if (!Secp256k1::isValidPrivateKey(privateKey_))
        throw Secp256k1::KeyError(Secp256k1::KeyError::Kind::invalidPrivateKey);
}

HDKey::HDKey(const HDKey& other) : privateKey_(other.privateKey_), chainCode_(other.chainCode_)
{
    std::lock_guard lock(other.trailLock_);
    trail_ = other.trail_;
}

HDKey::HDKey(HDKey&& other) noexcept
    : privateKey_(std::move(other.privateKey_)), chainCode_(std::move(other.chainCode_)), trail_(std::move(other.trail_))
{
    other.trail_ = {};
}

HDKey& HDKey::operator=(const HDKey& other)
{
    if (this == &other) return *this;
    std::scoped_lock lock(trailLock_, other.trailLock_);
    privateKey_ = other.privateKey_;
    chainCode_ = other.chainCode_;
    trail_ = other.trail_;
    return *this;
}

HDKey& HDKey::operator=(HDKey&& other) noexcept
{
    if (this == &other) return *this;
    privateKey_ = std::move(other.privateKey_);
    chainCode_ = std::move(other.chainCode_);
    trail_ = std::move(other.trail_);
    other.privateKey_.clear();
    other.chainCode_.clear();
    other.trail_ = {};
    return *this;
}

HDKey::Node HDKey::childNode(const SecretBytes& key, const SecretBytes& chainCode, SecretBytes& publicKey,
                             uint32_t index)
{
    // The HMAC input and output on the stack, wiped on every way out: a derivation path makes many
    // children, and each secret block from the heap costs a lock.
    struct Wiped {
        uint8_t data[37];
        uint8_t mac[64];
        ~Wiped() { OPENSSL_cleanse(this, sizeof *this); }
    } step;
    if (index >= hardened) {
        step.data[0] = 0;
        std::memcpy(step.data + 1, key.data(), 32);
    } else {
        if (publicKey.empty()) {
            const Bytes compressed = Secp256k1::publicKey(key, true);
            publicKey.assign(compressed.begin(), compressed.end());
        }
        std::memcpy(step.data, publicKey.data(), 33);
    }
    for (int i = 0; i < 4; ++i) step.data[33 + i] = static_cast<uint8_t>(index >> (24 - 8 * i));
    Hashes::hmacSHA512(chainCode, BytesView(step.data, sizeof step.data), step.mac);
    return Node{Secp256k1::addTweak(key, BytesView(step.mac, 32)), SecretBytes(step.mac + 32, step.mac + 64), {}};
}

HDKey HDKey::child(uint32_t index) const
{
    return at(std::span<const uint32_t>(&index, 1));
}

HDKey HDKey::derive(std::string_view path) const
{
    std::vector<uint32_t> indexes;
    bool master = false; // the first component, which must be "m"
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        if (!master) {
            if (piece != "m") throw PathError(std::string(path));
            master = true;
            continue;
        }
        const bool isHardened = piece.back() == '\'' || piece.back() == 'h';
        if (isHardened) piece.remove_suffix(1);
        auto value = componentValue(piece);
        if (!value) throw PathError(std::string(path));
        indexes.push_back(isHardened ? *value + hardened : *value);
    }
    if (!master) throw PathError(std::string(path));
    return at(indexes);
}

HDKey HDKey::at(std::span<const uint32_t> path) const
{
    if (path.empty()) return HDKey(privateKey_, chainCode_);

    std::lock_guard lock(trailLock_);
    std::size_t shared = 0;
    while (shared < trail_.path.size() && shared < path.size() && trail_.path[shared] == path[shared]) ++shared;
    // The key itself lies on the trail (a parent of a key derived before).
    if (shared == path.size()) {
        const Node& node = trail_.nodes[shared - 1];
        return HDKey(node.privateKey, node.chainCode);
    }
    // The trail keeps the parents of the key asked for, not the key: the accounts of one phrase are
    // siblings, and the key is handed over whole instead of copied. A path along the trail keeps it
    // whole; any other replaces it from where they part.
    const std::span<const uint32_t> parents = path.first(path.size() - 1);
    if (shared < parents.size()) {
        trail_.path.resize(shared);
        trail_.nodes.erase(trail_.nodes.begin() + static_cast<std::ptrdiff_t>(shared), trail_.nodes.end());
    }
    const std::size_t from = std::min(shared, parents.size());

    // Each step writes its node before the next one reads it; a key error leaves the trail at the
    // last good node. Below the kept depth the walk goes on in one node of its own.
    const SecretBytes* key = &privateKey_;
    const SecretBytes* chainCode = &chainCode_;
    SecretBytes* publicKey = &trail_.publicKey;
    if (from > 0) {
        Node& node = trail_.nodes[from - 1];
        key = &node.privateKey;
        chainCode = &node.chainCode;
        publicKey = &node.publicKey;
    }
    Node deeper;
    for (std::size_t i = from; i < parents.size(); ++i) {
        Node next = childNode(*key, *chainCode, *publicKey, parents[i]);
        Node& kept = i < trailDepth ? trail_.nodes.emplace_back(std::move(next)) : (deeper = std::move(next));
        if (i < trailDepth) trail_.path.push_back(parents[i]);
        key = &kept.privateKey;
        chainCode = &kept.chainCode;
        publicKey = &kept.publicKey;
    }
    Node leaf = childNode(*key, *chainCode, *publicKey, path.back());
    return HDKey(std::move(leaf.privateKey), std::move(leaf.chainCode));
}

namespace SLIP10 {

SecretBytes ed25519(BytesView seed, std::span<const uint32_t> path)
{
    SecretBytes mac = Hashes::hmacSHA512(asBytes(ed25519Seed), seed);
    for (uint32_t index : path) {
        SecretBytes data;
        data.reserve(37);
        data.push_back(0);
        data.insert(data.end(), mac.begin(), mac.begin() + 32);
        appendIndex(data, index | HDKey::hardened);
        SecretBytes chainCode = rightHalf(mac);
        mac = Hashes::hmacSHA512(chainCode, data);
    }
    return leftHalf(mac);
}

} // namespace SLIP10
} // namespace kovra
