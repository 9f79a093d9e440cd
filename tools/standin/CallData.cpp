/*
 * Builds ABI call data as hex text and reads single argument words back out of it. Static calls
 * join a selector to ready-made words; calls with dynamic arguments are assembled from Values,
 * whose flag tells tuple whether to place an encoding inline or behind an offset.
 */
#include "CallData.hpp"

#include <algorithm>

#include "Base/Error.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra::standin::CallData {

Bytes address(std::string_view address)
{
    Bytes word(12, 0);
    // Text that does not parse as hex yields the zero address instead of an error, which is why
    // the caller has to check it first.
    const Bytes raw = fromHex(address.substr(address.starts_with("0x") ? 2 : 0)).value_or(Bytes(20, 0));
    word.insert(word.end(), raw.begin(), raw.end());
    word.resize(32, 0);
    return word;
}

Bytes uint(const BigUInt& value)
{
    auto word = value.uintBytes().word();
    if (!word) throw Error("an amount exceeds uint256");
    return *word;
}

std::string selector(std::string_view signature)
{
    const Hash256 hash = Hashes::keccak256(BytesView(reinterpret_cast<const uint8_t*>(signature.data()), signature.size()));
    return "0x" + hex(Bytes(hash.begin(), hash.begin() + 4));
}

std::string encode(std::string_view signature, const Bytes& words)
{
    return selector(signature) + hex(words);
}

Value word(Bytes word) { return Value{false, std::move(word)}; }

Value bytes(BytesView value)
{
    Bytes encoded = uint(BigUInt(static_cast<uint64_t>(value.size())));
    encoded.insert(encoded.end(), value.begin(), value.end());
    // The length word is followed by the data, zero-padded to whole words: 5 bytes give 32 + 32 =
    // 64, an empty value just the 32 of its length.
    encoded.resize(32 + (value.size() + 31) / 32 * 32, 0);
    return Value{true, std::move(encoded)};
}

Value tuple(const std::vector<Value>& members)
{
    Bytes head, tail;
    const bool dynamic = std::any_of(members.begin(), members.end(), [](const Value& member) { return member.dynamic; });
    // Counts one word per member, so a static member must be exactly one word for the offsets
    // below to hold.
    const std::size_t headSize = 32 * members.size();
    for (const Value& member : members) {
        if (!member.dynamic) {
            head.insert(head.end(), member.encoded.begin(), member.encoded.end());
            continue;
        }
        // Offsets count from the start of this tuple. For a word, 5 bytes and another `bytes`, the
        // head is 96 long, so the offsets are 96 and 160.
        const Bytes offset = uint(BigUInt(static_cast<uint64_t>(headSize + tail.size())));
        head.insert(head.end(), offset.begin(), offset.end());
        tail.insert(tail.end(), member.encoded.begin(), member.encoded.end());
    }
    head.insert(head.end(), tail.begin(), tail.end());
    return Value{dynamic, std::move(head)};
}

std::string encodeCall(std::string_view signature, const std::vector<Value>& arguments)
{
    return selector(signature) + hex(tuple(arguments).encoded);
}

namespace {

std::optional<std::string_view> wordText(std::string_view data, std::size_t index)
{
    // Skips "0x" and the 8 selector digits: argument 1 starts at character 74 and needs 138
    // characters in all.
    const std::size_t start = 10 + 64 * index;
    if (data.size() < start + 64) return std::nullopt;
    return data.substr(start, 64);
}

} // namespace

std::optional<BigUInt> uintArgument(std::string_view data, std::size_t index)
{
    auto word = wordText(data, index);
    return word ? BigUInt::fromHex(std::string(*word)) : std::nullopt;
}

std::optional<std::string> addressArgument(std::string_view data, std::size_t index)
{
    auto word = wordText(data, index);
    if (!word || word->substr(0, 24) != std::string(24, '0')) return std::nullopt;
    return "0x" + std::string(word->substr(24));
}

} // namespace kovra::standin::CallData
