#pragma once
// The receiving side of the BC-UR fountain code: multi-part URs carry single fragments or the XOR
// of a pseudo-random set of fragments; the decoder cancels known fragments out until all are
// known, joins them and checks the CRC-32. The fragment choice (xoshiro256** seeded from
// SHA-256, the alias-method degree, the shuffle) must match the sender's bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "Base/Bytes.hpp"

namespace kovra::BCUR {

// Parts announcing more than this are ignored: a pasted text must not make the decoder reserve
// or shuffle without bound. Real sync messages are a few KiB in tens of fragments.
inline constexpr int64_t maxMessageLength = int64_t{4} << 20;
inline constexpr int64_t maxFragmentCount = 10000;

struct Part {
    std::vector<int64_t> indexes; // distinct, 0-based
    Bytes fragment;
};

class Xoshiro {
public:
    // s0…s3 are the SHA-256 of the seed, as four big-endian 64-bit words.
    explicit Xoshiro(BytesView seed);
    uint64_t roll();
    // roll ÷ 2^64 rounded half up to 20 decimal places, then to the nearest double. Can be 1.0.
    double nextDouble();
    // What nextDouble makes of one roll.
    static double unitInterval(uint64_t roll);

private:
    std::array<uint64_t, 4> s_{};
};

// ⌊count × draw⌋ for a draw in [0, 1]; a draw of exactly 1.0 gives the last index, count − 1.
std::size_t drawIndex(std::size_t count, double draw);

// The fragment indexes of part seqNum: [seqNum − 1] for seqNum ≤ seqLength, else a chosen set.
std::vector<int64_t> chooseFragments(uint32_t seqNum, int64_t seqLength, uint32_t checksum);
// A degree in 1…seqLength with weights 1/k, by the alias method.
int64_t chooseDegree(int64_t seqLength, Xoshiro& generator);

class FountainDecoder {
public:
    // True when the part was taken. Parts that disagree with the first one, or whose counts are
    // inconsistent (seqLength over messageLength, fragments too short for the message, an empty
    // fragment, sizes over the caps above, seqNum 0), are refused and change nothing.
    bool receive(uint32_t seqNum, int64_t seqLength, int64_t messageLength, uint32_t checksum, BytesView fragment);
    double estimatedPercentComplete() const;

    const std::optional<Bytes>& result() const noexcept { return result_; }
    bool failed() const noexcept { return failed_; }
    int64_t processed() const noexcept { return processed_; }

private:
    bool started() const noexcept { return !expectedIndexes_.empty(); }
    void processSimple(Part part);
    void processMixed(Part part);
    void reduceMixed(const Part& by);

    std::optional<Bytes> result_;
    bool failed_ = false;
    std::vector<int64_t> expectedIndexes_;
    int64_t messageLength_ = 0;
    uint32_t checksum_ = 0;
    int64_t fragmentLength_ = 0;
    int64_t processed_ = 0;
    std::deque<Part> queued_;
    std::vector<Part> simple_;
    std::vector<Part> mixed_;
    std::vector<int64_t> received_;
    std::vector<bool> isReceived_;
};

} // namespace kovra::BCUR
