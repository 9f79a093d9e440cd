#pragma once
// BIP-39 recovery phrases over the English word list: new phrases, entropy ⇄ phrase, validity,
// and the 64-byte seed every HD account is derived from. Stateless and thread-safe.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra::Mnemonic {

// Why a phrase or an entropy was refused. The unknown word is part of a secret phrase, so it is
// kept in a wiping container and never written into what().
class MnemonicError : public Error {
public:
    enum class Kind { unknownWord, invalidEntropy, invalidWordCount, badChecksum };

    explicit MnemonicError(Kind kind);
    static MnemonicError unknownWord(std::string_view word);

    Kind kind() const noexcept { return kind_; }
    // The offending word after normalisation; empty unless kind() is unknownWord.
    const SecretString& word() const noexcept { return word_; }
    bool operator==(const MnemonicError& other) const noexcept
    {
        return kind_ == other.kind_ && word_ == other.word_;
    }

private:
    Kind kind_;
    SecretString word_;
};

// Pasted text longer than this cannot be a phrase (24 words of full-width letters need about
// 650 bytes); toEntropy refuses it with invalidWordCount before normalising it.
inline constexpr std::size_t maxPhraseLength = 16 * 1024;

// The 2048 words in published order.
const std::array<std::string_view, 2048>& words();

// Index of a word in the list: exact, case-sensitive, no trimming or prefix matching.
std::optional<uint16_t> wordIndex(std::string_view word);

// A new 12-word phrase from 16 secure random bytes.
SecretString generate();

// 16, 20, 24, 28 or 32 bytes to 12…24 words joined by single spaces; other lengths throw
// invalidEntropy.
SecretString fromEntropy(BytesView entropy);

// The phrase is NFKD-normalised and split at every U+0020 (empty pieces kept). Checks, first
// failure thrown: word count (a multiple of 3, not zero), each word, entropy length, checksum.
SecretBytes toEntropy(std::string_view phrase);

bool isValid(std::string_view phrase);

// PBKDF2-HMAC-SHA512, 2048 rounds, of the NFKD phrase with salt "mnemonic" + NFKD passphrase.
// The phrase is not validated: any text gives a seed.
SecretBytes seed(std::string_view phrase, std::string_view passphrase = {});

} // namespace kovra::Mnemonic
