/*
 * Converts between entropy and English recovery phrases and stretches a phrase into the seed for
 * key derivation. Both directions treat a phrase as one bit string, the entropy followed by the
 * first bits of its SHA-256, cut into 11-bit word indexes. Decoding normalises the text first and
 * then checks it step by step, throwing at the first failure. The seed is computed from the
 * normalised text itself, without decoding it, so it needs no valid phrase.
 */
#include "Keys/Mnemonic.hpp"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "Crypto/Hashes.hpp"
#include "Crypto/Primitives.hpp"

namespace kovra::Mnemonic {
namespace {

// The position of a word is its 11-bit value, and wordIndex relies on the sort order. An include
// with fewer words would still compile, leaving empty entries at the end that break both.
constexpr std::array<std::string_view, 2048> englishWords = {
#include "Keys/EnglishWords.inc"
};

const char* describe(MnemonicError::Kind kind)
{
    switch (kind) {
    case MnemonicError::Kind::unknownWord: return "recovery phrase has an unknown word";
    case MnemonicError::Kind::invalidEntropy: return "invalid entropy length";
    case MnemonicError::Kind::invalidWordCount: return "invalid recovery phrase word count";
    case MnemonicError::Kind::badChecksum: return "recovery phrase checksum mismatch";
    }
    return "invalid recovery phrase";
}

using SecretUChars = std::vector<UChar, WipingAllocator<UChar>>;

// NFKD of UTF-8 text. ASCII is its own NFKD form, which spares ICU for every typed phrase.
// Ill-formed UTF-8 becomes U+FFFD, which no list word contains. Every buffer is wiped.
SecretString nfkd(std::string_view text)
{
    // The cast matters where char is signed: byte 0xC3 would be negative there and pass as ASCII.
    // Empty text also returns here, so an empty passphrase never reaches ICU.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return SecretString(text);

    // ICU counts in 32-bit integers and NFKD may grow a text 18 times.
    if (text.size() > static_cast<std::size_t>(INT32_MAX) / 64) throw std::length_error("text too long to normalise");
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status)) throw std::bad_alloc();

    // UTF-16 never needs more units than UTF-8 has bytes, as a two-byte letter becomes one unit
    // and a four-byte character two. The extra unit leaves room for the terminator.
    SecretUChars utf16(text.size() + 1);
    int32_t length = 0;
    int32_t substitutions = 0;
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, &substitutions, &status);
    if (U_FAILURE(status)) throw std::bad_alloc();

    // NFKD grows a text by at most 18 times (U+FDFA); ask ICU for the exact size first.
    SecretUChars normalized;
    status = U_ZERO_ERROR;
    int32_t needed = unorm2_normalize(normalizer, utf16.data(), length, nullptr, 0, &status);
    // With no buffer given, the overflow error is the expected answer and comes with the needed
    // length; other failures are real.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) throw std::bad_alloc();
    normalized.resize(static_cast<std::size_t>(needed) + 1);
    // ICU functions return at once when the status passed in is already a failure, so the overflow
    // from the sizing call has to be cleared.
    status = U_ZERO_ERROR;
    needed = unorm2_normalize(normalizer, utf16.data(), length, normalized.data(),
                              static_cast<int32_t>(normalized.size()), &status);
    if (U_FAILURE(status)) throw std::bad_alloc();

    // One UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    SecretBytes utf8(static_cast<std::size_t>(needed) * 3 + 1);
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(reinterpret_cast<char*>(utf8.data()), static_cast<int32_t>(utf8.size()), &written,
                normalized.data(), needed, &status);
    if (U_FAILURE(status)) throw std::bad_alloc();
    return SecretString(std::string_view(reinterpret_cast<const char*>(utf8.data()), static_cast<std::size_t>(written)));
}

bool validEntropyLength(std::size_t bytes) { return bytes >= 16 && bytes <= 32 && bytes % 4 == 0; }

// Counts bits from the highest of the first byte: index 10 is byte 1 shifted right by 5. The index
// is not checked and must be below eight times the size.
bool bitAt(BytesView bytes, std::size_t index) { return (bytes[index / 8] >> (7 - index % 8)) & 1; }

} // namespace

MnemonicError::MnemonicError(Kind kind) : Error(describe(kind)), kind_(kind) {}

MnemonicError MnemonicError::unknownWord(std::string_view word)
{
    MnemonicError error(Kind::unknownWord);
    error.word_ = SecretString(word);
    return error;
}

const std::array<std::string_view, 2048>& words() { return englishWords; }

// The published list is in ascending byte order, so a binary search over the constant table is
// the word index: nothing to build, nothing to guard between threads.
std::optional<uint16_t> wordIndex(std::string_view word)
{
    // lower_bound gives the first entry not less than the word, which may be another word or the
    // end, hence both tests.
    auto found = std::lower_bound(englishWords.begin(), englishWords.end(), word);
    if (found == englishWords.end() || *found != word) return std::nullopt;
    return static_cast<uint16_t>(found - englishWords.begin());
}

SecretString generate()
{
    Bytes entropy = Primitives::randomBytes(16);
    SecretString phrase = fromEntropy(entropy);
    OPENSSL_cleanse(entropy.data(), entropy.size());
    return phrase;
}

SecretString fromEntropy(BytesView entropy)
{
    if (!validEntropyLength(entropy.size())) throw MnemonicError(MnemonicError::Kind::invalidEntropy);
    Hash256 checksum = Hashes::sha256(entropy);
    SecretBytes bits(entropy.begin(), entropy.end());
    // There is one checksum bit per 32 entropy bits, 4 for 16 bytes and 8 for 32, so the first
    // hash byte is enough.
    bits.push_back(checksum[0]); // at most 8 checksum bits are read
    OPENSSL_cleanse(checksum.data(), checksum.size());

    // 16 bytes are 128 bits, 132 with the checksum, so 12 words; 32 bytes give 264 bits and 24
    // words. The divisions are exact because the length is a multiple of 4.
    const std::size_t wordCount = entropy.size() * 8 * 33 / 32 / 11;
    SecretString phrase;
    for (std::size_t w = 0; w < wordCount; ++w) {
        unsigned index = 0;
        // Eleven bits reach 2047 at most, so the index cannot leave the table.
        for (std::size_t b = 0; b < 11; ++b) index = (index << 1) | (bitAt(bits, w * 11 + b) ? 1u : 0u);
        if (w) phrase.append(" ");
        phrase.append(englishWords[index]);
    }
    return phrase;
}

SecretBytes toEntropy(std::string_view phrase)
{
    if (phrase.size() > maxPhraseLength) throw MnemonicError(MnemonicError::Kind::invalidWordCount);
    SecretString normalized = nfkd(phrase);
    std::string_view text = normalized.reveal();

    // Counted after normalisation, which turns the ideographic space U+3000 into a plain one.
    // Empty text counts as one piece and is refused. A doubled space adds an empty piece, so 12
    // words with one such gap count as 13 and fail here.
    std::size_t pieces = std::count(text.begin(), text.end(), ' ') + 1;
    if (pieces % 3 != 0) throw MnemonicError(MnemonicError::Kind::invalidWordCount);

    // The indexes spell out the phrase as fully as its words do, so they live in wiped memory too.
    std::vector<uint16_t, WipingAllocator<uint16_t>> indexes;
    indexes.reserve(pieces);
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(' ', start);
        std::string_view word = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto index = wordIndex(word);
        if (!index) throw MnemonicError::unknownWord(word);
        indexes.push_back(*index);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    // 12 words are 132 bits: 128 of entropy and 4 of checksum. The multiple of 3 checked above
    // makes the division by 33 exact. Word counts outside 12 to 24 pass that check but fail the
    // next one: 3 words leave 4 bytes, 27 leave 36.
    const std::size_t totalBits = indexes.size() * 11;
    const std::size_t entropyBits = totalBits / 33 * 32;
    const std::size_t checksumBits = totalBits - entropyBits;
    if (!validEntropyLength(entropyBits / 8)) throw MnemonicError(MnemonicError::Kind::invalidEntropy);

    SecretBytes packed((totalBits + 7) / 8, 0);
    // Writes the indexes back to back, highest bit first. Bit 13 is bit 8 of the second index and
    // lands in packed[1] under mask 0x04.
    for (std::size_t bit = 0; bit < totalBits; ++bit)
        if ((indexes[bit / 11] >> (10 - bit % 11)) & 1) packed[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));

    SecretBytes entropy(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(entropyBits / 8));
    Hash256 checksum = Hashes::sha256(entropy);
    bool matches = true;
    // Compares the leading hash bits with those after the entropy; for 12 words these are bits 128
    // to 131 of packed. The hash is wiped before a mismatch throws.
    for (std::size_t i = 0; i < checksumBits; ++i)
        matches = matches && bitAt(checksum, i) == bitAt(packed, entropyBits + i);
    OPENSSL_cleanse(checksum.data(), checksum.size());
    if (!matches) throw MnemonicError(MnemonicError::Kind::badChecksum);
    return entropy;
}

bool isValid(std::string_view phrase)
{
    // Only a refused phrase counts as invalid; other exceptions, such as a failed allocation,
    // reach the caller.
    try {
        toEntropy(phrase);
        return true;
    } catch (const MnemonicError&) {
        return false;
    }
}

// Spacing and letter case stay in the password, so a doubled space or a capital letter gives a
// different seed instead of an error. Changing the salt prefix, the rounds or the length would
// lead the same phrase to other accounts.
SecretBytes seed(std::string_view phrase, std::string_view passphrase)
{
    SecretString password = nfkd(phrase);
    SecretString salt("mnemonic");
    salt.append(nfkd(passphrase).reveal());
    return Primitives::pbkdf2(password.bytes(), salt.bytes(), 2048, 64, Primitives::prfHmacSHA512);
}

} // namespace kovra::Mnemonic
