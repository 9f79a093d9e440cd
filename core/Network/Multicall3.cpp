/*
 * Packs many contract reads into the ABI call data of one aggregate3 call and unpacks the answer
 * into one result per call. Encoding checks the targets first, then writes the selector, the array
 * head, a table of offsets and the call tuples in the same order. Decoding follows the offsets
 * found in the answer, reading words through wordAt and summing positions through add, so an
 * offset that leads outside the answer ends in an RPCError.
 */
#include "Network/Multicall3.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "Encoding/Hex.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/Ethereum.hpp"

namespace kovra::ABI {
namespace {

constexpr uint8_t selector[] = {0x82, 0xad, 0x56, 0xcb};

// Writes a 32-byte big-endian word: 24 zero bytes, then the eight bytes of value from the highest
// down.
void appendWord(Bytes& out, uint64_t value)
{
    out.insert(out.end(), 24, uint8_t{0});
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

Bytes addressBytes(const std::string& target)
{
    std::string_view digits = target;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
    auto bytes = digits.size() == 40 ? fromHex(digits) : std::nullopt;
    if (!bytes) throw Ethereum::SigningError::invalidAddress(target);
    return *bytes;
}

// Rounds up to whole 32-byte words: 0 stays 0, 1 gives 32, 33 gives 64.
std::size_t paddedSize(std::size_t length)
{
    return (length + 31) / 32 * 32;
}

[[noreturn]] void shortResult()
{
    throw RPCError::badResponse("short aggregate3 result");
}

// The word at `position`; values beyond int64 read as 0, as the answer's producer never writes them.
uint64_t wordAt(BytesView answer, uint64_t position)
{
    // The position is compared first because the unsigned subtraction would wrap for one past the
    // end.
    if (position > answer.size() || answer.size() - position < 32) shortResult();
    const uint8_t* word = answer.data() + position;
    for (int i = 0; i < 24; ++i)
        if (word[i] != 0) return 0;
    uint64_t value = 0;
    for (int i = 24; i < 32; ++i) value = (value << 8) | word[i];
    return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : value;
}

uint64_t add(uint64_t a, uint64_t b)
{
    if (a > std::numeric_limits<uint64_t>::max() - b) shortResult();
    return a + b;
}

} // namespace

Bytes aggregate3(const std::vector<Multicall3Call>& calls)
{
    std::vector<Bytes> targets;
    targets.reserve(calls.size());
    for (const Multicall3Call& call : calls) targets.push_back(addressBytes(call.target));

    Bytes out(std::begin(selector), std::end(selector));
    appendWord(out, 32);
    appendWord(out, calls.size());
    // Offsets count from the start of this table, not of the call data. For two calls, the first
    // with 4 data bytes, they are 64 and 64 + 128 + 32 = 224.
    uint64_t offset = 32 * calls.size();
    for (const Multicall3Call& call : calls) {
        appendWord(out, offset);
        offset += 4 * 32 + paddedSize(call.data.size());
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        out.insert(out.end(), 12, uint8_t{0});
        out.insert(out.end(), targets[i].begin(), targets[i].end());
        appendWord(out, 1);
        // Where the data starts within its tuple: after the target, the flag and this word, 3 * 32
        // bytes.
        appendWord(out, 96);
        appendWord(out, calls[i].data.size());
        out.insert(out.end(), calls[i].data.begin(), calls[i].data.end());
        out.insert(out.end(), paddedSize(calls[i].data.size()) - calls[i].data.size(), uint8_t{0});
    }
    return out;
}

std::vector<Multicall3Result> decodeAggregate3(BytesView answer)
{
    const uint64_t arrayOffset = wordAt(answer, 0);
    const uint64_t count = wordAt(answer, arrayOffset);
    const uint64_t base = add(arrayOffset, 32);
    // Each result needs at least its offset word: a count the answer cannot hold is refused
    // before anything is reserved.
    if (count > answer.size() / 32) shortResult();
    std::vector<Multicall3Result> results;
    results.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        // Table offsets count from base, just after the count word. With arrayOffset 32, base is
        // 64, and a first offset of 32 puts the entry at 96.
        const uint64_t entry = add(base, wordAt(answer, add(base, 32 * i)));
        Multicall3Result result;
        result.success = wordAt(answer, entry) != 0;
        // This offset counts from the entry's own start, not from base.
        const uint64_t dataWord = add(entry, wordAt(answer, add(entry, 32)));
        const uint64_t length = wordAt(answer, dataWord);
        const uint64_t start = add(dataWord, 32);
        // Compared by subtraction, so start + length below can neither overflow nor pass the end.
        if (start > answer.size() || answer.size() - start < length) shortResult();
        result.data.assign(answer.begin() + static_cast<std::ptrdiff_t>(start),
                           answer.begin() + static_cast<std::ptrdiff_t>(start + length));
        results.push_back(std::move(result));
    }
    return results;
}

} // namespace kovra::ABI
