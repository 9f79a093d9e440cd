#include "Keys/HDKey.hpp"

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

} // namespace

HDKey::HDKey(BytesView seed)
{
    SecretBytes mac = Hashes::hmacSHA512(asBytes(bitcoinSeed), seed);
    privateKey_ = leftHalf(mac);
    chainCode_ = rightHalf(mac);
    if (!Secp256k1::isValidPrivateKey(privateKey_))
        throw Secp256k1::KeyError(Secp256k1::KeyError::Kind::invalidPrivateKey);
}

HDKey HDKey::child(uint32_t index) const
{
    // The HMAC input on the stack, wiped after use: a derivation path makes many children.
    uint8_t data[37];
    if (index >= hardened) {
        data[0] = 0;
        std::memcpy(data + 1, privateKey_.data(), 32);
    } else {
        Bytes publicKey = Secp256k1::publicKey(privateKey_, true);
        std::memcpy(data, publicKey.data(), 33);
    }
    for (int i = 0; i < 4; ++i) data[33 + i] = static_cast<uint8_t>(index >> (24 - 8 * i));
    SecretBytes mac = Hashes::hmacSHA512(chainCode_, BytesView(data, sizeof data));
    OPENSSL_cleanse(data, sizeof data);
    SecretBytes key = Secp256k1::addTweak(privateKey_, BytesView(mac).first(32));
    return HDKey(std::move(key), rightHalf(mac));
}

HDKey HDKey::derive(std::string_view path) const
{
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) pieces.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.empty() || pieces.front() != "m") throw PathError(std::string(path));

    // The first child comes from this key itself: no copy of it is made.
    std::optional<HDKey> key;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        bool isHardened = piece.back() == '\'' || piece.back() == 'h';
        if (isHardened) piece.remove_suffix(1);
        auto value = componentValue(piece);
        if (!value) throw PathError(std::string(path));
        key = (key ? *key : *this).child(isHardened ? *value + hardened : *value);
    }
    return key ? std::move(*key) : *this;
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
