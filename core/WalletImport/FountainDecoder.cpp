/*
 * Rebuilds a message from fountain-coded parts, whatever order they arrive in. receive() checks a
 * part against the first one, derives from its number and checksum which fragments it mixes, and
 * queues it. The queue loop hands it to processSimple or processMixed, which cancel known
 * fragments out and may queue parts that have shrunk to a single one. When the last fragment is
 * known, processSimple joins them and checks the CRC. The random functions must keep their exact
 * order of draws and arithmetic, or the derived indexes no longer describe the sender's fragments.
 */
#include "WalletImport/FountainDecoder.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "Crypto/Hashes.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Gzip.hpp"

namespace kovra::BCUR {

namespace {

// k has to lie in 1…63: a k of 0 would shift by 64, which is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

const BigUInt& two64()
{
    static const BigUInt value = BigUInt(UINT64_MAX) + BigUInt(1);
    return value;
}

// Order is ignored, since indexes come in shuffle order. Equal sizes plus inclusion prove equality
// only because the indexes within a part are distinct.
bool sameSet(const std::vector<int64_t>& a, const std::vector<int64_t>& b)
{
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](int64_t i) { return std::find(b.begin(), b.end(), i) != b.end(); });
}

// a reduced by b: when b's indexes all occur in a, a without them and the XOR of the fragments.
Part reduce(const Part& a, const Part& b)
{
    // With an index of b missing from a, the XOR would mix a fragment in instead of taking one
    // out, so a comes back unchanged. {0, 2, 5} reduced by {2} gives {0, 5}; {0, 2} by {2, 3}
    // stays.
    for (int64_t i : b.indexes)
        if (std::find(a.indexes.begin(), a.indexes.end(), i) == a.indexes.end()) return a;
    Part reduced;
    for (int64_t i : a.indexes)
        if (std::find(b.indexes.begin(), b.indexes.end(), i) == b.indexes.end()) reduced.indexes.push_back(i);
    reduced.fragment.assign(std::max(a.fragment.size(), b.fragment.size()), 0);
    for (std::size_t i = 0; i < a.fragment.size(); ++i) reduced.fragment[i] ^= a.fragment[i];
    for (std::size_t i = 0; i < b.fragment.size(); ++i) reduced.fragment[i] ^= b.fragment[i];
    return reduced;
}

} // namespace

// MARK: Xoshiro

Xoshiro::Xoshiro(BytesView seed)
{
    Hash256 digest = Hashes::sha256(seed);
    for (std::size_t word = 0; word < 4; ++word)
        for (std::size_t i = 0; i < 8; ++i) s_[word] = (s_[word] << 8) | digest[word * 8 + i];
}

uint64_t Xoshiro::roll()
{
    // The result and t both need s_[1] as it was before the update. The lines below feed on each
    // other's new values, so none of them can be moved.
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double Xoshiro::nextDouble() { return unitInterval(roll()); }

double Xoshiro::unitInterval(uint64_t roll)
{
    // Exactly as the sender does it: r / 2^64 rounded half up to 20 decimals, read as decimal
    // text. Plain floating-point division differs near the rounding boundaries.
    static const BigUInt scale = BigUInt::pow10(20) * BigUInt(2);
    static const BigUInt divisor = two64() * BigUInt(2);
    // Doubling both sides and adding 2^64 makes the truncating division round half up. A roll of
    // 2^63 gives q = 5 × 10^19, read as 0.5.
    const BigUInt q = (BigUInt(roll) * scale + two64()).quotientAndRemainder(divisor).quotient;
    std::string digits = q.description();
    // Zeros restore the places a small quotient lacks: a roll of 1 gives q = 5, hence nineteen
    // zeros and a 5. The largest roll gives 10^20 − 5, still twenty digits.
    std::string text = "0." + std::string(20 - std::min<std::size_t>(20, digits.size()), '0') + digits;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// MARK: Fragment choice

std::size_t drawIndex(std::size_t count, double draw)
{
    // About one draw in 2^54 is exactly 1.0, which would index one past the end.
    auto index = static_cast<std::size_t>(static_cast<double>(count) * draw);
    // count must be at least 1, as count − 1 would wrap at zero.
    return std::min(index, count - 1);
}

int64_t chooseDegree(int64_t seqLength, Xoshiro& generator)
{
    const auto n = static_cast<std::size_t>(seqLength);
    std::vector<double> probabilities(n);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += 1.0 / static_cast<double>(i + 1);
    for (std::size_t i = 0; i < n; ++i) probabilities[i] = (1.0 / static_cast<double>(i + 1) * static_cast<double>(n)) / sum;

    std::vector<std::size_t> small, large;
    // Filled from the top down, so back() gives the lowest index first. Another pairing would keep
    // the same odds but map the same draws to other degrees.
    for (std::size_t i = n; i-- > 0;) (probabilities[i] < 1 ? small : large).push_back(i);
    std::vector<double> prob(n, 0);
    std::vector<std::size_t> alias(n, 0);
    while (!small.empty() && !large.empty()) {
        const std::size_t a = small.back();
        small.pop_back();
        const std::size_t g = large.back();
        large.pop_back();
        prob[a] = probabilities[a];
        alias[a] = g;
        // Column g has given away 1 − probabilities[a] to fill column a; what it has left decides
        // which list it rejoins.
        probabilities[g] = probabilities[g] + probabilities[a] - 1;
        (probabilities[g] < 1 ? small : large).push_back(g);
    }
    while (!large.empty()) prob[large.back()] = 1, large.pop_back();
    while (!small.empty()) prob[small.back()] = 1, small.pop_back();

    // The column is drawn first and the threshold second; swapping the two draws changes the
    // degree.
    const std::size_t i = drawIndex(n, generator.nextDouble());
    const double r = generator.nextDouble();
    return static_cast<int64_t>(r < prob[i] ? i + 1 : alias[i] + 1);
}

std::vector<int64_t> chooseFragments(uint32_t seqNum, int64_t seqLength, uint32_t checksum)
{
    // The first seqLength parts carry one fragment each and use no random draws.
    if (seqNum <= seqLength) return {int64_t{seqNum} - 1};
    const Bytes seed{static_cast<uint8_t>(seqNum >> 24), static_cast<uint8_t>(seqNum >> 16),
                     static_cast<uint8_t>(seqNum >> 8),  static_cast<uint8_t>(seqNum),
                     static_cast<uint8_t>(checksum >> 24), static_cast<uint8_t>(checksum >> 16),
                     static_cast<uint8_t>(checksum >> 8),  static_cast<uint8_t>(checksum)};
    Xoshiro generator(seed);
    const int64_t degree = chooseDegree(seqLength, generator);
    std::vector<int64_t> remaining(static_cast<std::size_t>(seqLength));
    for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = static_cast<int64_t>(i);
    // Only the first `degree` elements of the shuffle are kept, and each draw depends only on how
    // many remain, so the shuffle stops there.
    std::vector<int64_t> chosen;
    chosen.reserve(static_cast<std::size_t>(degree));
    while (static_cast<int64_t>(chosen.size()) < degree) {
        const std::size_t k = drawIndex(remaining.size(), generator.nextDouble());
        chosen.push_back(remaining[k]);
        // erase keeps the remaining indexes in order. Moving the last one into the gap would be
        // quicker but would make later draws pick different fragments.
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return chosen;
}

// MARK: Decoder

bool FountainDecoder::receive(uint32_t seqNum, int64_t seqLength, int64_t messageLength, uint32_t checksum,
                              BytesView fragment)
{
    if (result_ && !result_->empty()) return false;
    const auto fragmentLength = static_cast<int64_t>(fragment.size());
    // Both factors are held to their caps before the product is formed, so it stays far within 64
    // bits.
    if (seqNum == 0 || seqLength < 1 || seqLength > maxFragmentCount || messageLength < 0 ||
        messageLength > maxMessageLength || seqLength > messageLength || fragmentLength == 0 ||
        fragmentLength > maxMessageLength || seqLength * fragmentLength < messageLength)
        return false;
    if (started()) {
        if (seqLength != static_cast<int64_t>(expectedIndexes_.size()) || messageLength != messageLength_ ||
            checksum != checksum_ || fragmentLength != fragmentLength_)
            return false;
    } else {
        // The first accepted part fixes the shape of the message; a non-empty expectedIndexes_ is
        // what started() tests.
        expectedIndexes_.resize(static_cast<std::size_t>(seqLength));
        for (std::size_t i = 0; i < expectedIndexes_.size(); ++i) expectedIndexes_[i] = static_cast<int64_t>(i);
        isReceived_.assign(expectedIndexes_.size(), false);
        messageLength_ = messageLength;
        checksum_ = checksum;
        fragmentLength_ = fragmentLength;
    }
    queued_.push_back(Part{chooseFragments(seqNum, seqLength, checksum), Bytes(fragment.begin(), fragment.end())});
    // One part can release others: with {1, 2} waiting, the arrival of fragment 1 queues {2},
    // which is handled within this same call.
    while ((!result_ || result_->empty()) && !queued_.empty()) {
        Part part = std::move(queued_.front());
        queued_.pop_front();
        if (part.indexes.size() == 1) processSimple(std::move(part));
        else processMixed(std::move(part));
    }
    // Repeated parts count too, so the progress estimate follows parts taken, not fragments known.
    ++processed_;
    return true;
}

void FountainDecoder::processSimple(Part part)
{
    const int64_t index = part.indexes.front();
    // Repeats stop here, which keeps received_ free of duplicates and lets its size alone show
    // completion.
    if (isReceived_[static_cast<std::size_t>(index)]) return;
    isReceived_[static_cast<std::size_t>(index)] = true;
    received_.push_back(index);
    simple_.push_back(part);
    if (received_.size() == expectedIndexes_.size()) {
        std::vector<const Part*> ordered;
        for (const Part& p : simple_) ordered.push_back(&p);
        // simple_ is in arrival order. Sorting pointers puts the fragments in message order
        // without copying them.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Part* a, const Part* b) { return a->indexes.front() < b->indexes.front(); });
        Bytes message;
        for (const Part* p : ordered) message.insert(message.end(), p->fragment.begin(), p->fragment.end());
        // Removes the padding of the last fragment: a 250-byte message in three fragments of 100
        // is cut from 300. receive() has ensured that the joined length is not too short.
        if (static_cast<int64_t>(message.size()) > messageLength_) message.resize(static_cast<std::size_t>(messageLength_));
        if (Gzip::crc32(message) == checksum_) result_ = std::move(message);
        else failed_ = true;
        return;
    }
    reduceMixed(part);
}

void FountainDecoder::processMixed(Part part)
{
    // A set of indexes already waiting brings nothing new.
    for (const Part& m : mixed_)
        if (sameSet(m.indexes, part.indexes)) return;
    for (const Part& s : simple_) part = reduce(part, s);
    for (const Part& m : mixed_) part = reduce(part, m);
    if (part.indexes.size() == 1) {
        // Queued rather than processed here, so receive()'s loop passes it to processSimple like a
        // part that arrived single.
        queued_.push_back(std::move(part));
        return;
    }
    // Has to come before the part joins mixed_; otherwise the part would be reduced by itself to
    // no indexes at all.
    reduceMixed(part);
    mixed_.push_back(std::move(part));
}

void FountainDecoder::reduceMixed(const Part& by)
{
    std::vector<Part> kept;
    for (const Part& m : mixed_) {
        Part reduced = reduce(m, by);
        if (reduced.indexes.size() == 1) queued_.push_back(std::move(reduced));
        else kept.push_back(std::move(reduced));
    }
    mixed_ = std::move(kept);
}

double FountainDecoder::estimatedPercentComplete() const
{
    if (result_ && !result_->empty()) return 1;
    if (!started()) return 0;
    // Reckons with 1.75 parts per fragment: 7 parts taken of a 10-fragment message give 7 / 17.5 =
    // 0.4. The cap keeps 1 for a finished result.
    return std::min(0.99, static_cast<double>(processed_) / (static_cast<double>(expectedIndexes_.size()) * 1.75));
}

} // namespace kovra::BCUR
