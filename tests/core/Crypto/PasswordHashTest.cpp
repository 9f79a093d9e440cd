/*
 * Pins the stored text of a password hash and the rules by which verify() accepts one. A fixed
 * salt makes hash() repeatable, so its output can be compared with a known text; verify() then
 * gets that same text cut up and altered, one variation per case.
 */
#include <gtest/gtest.h>

#include "Crypto/PasswordHash.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::unhex;

namespace {

const SecretString password("correct horse battery staple");
const Bytes salt = unhex("000102030405060708090a0b0c0d0e0f");
// PBKDF2-HMAC-SHA256(password, salt, 100000, 32) from Python's hashlib.
const std::string known = "$pbkdf2$000102030405060708090a0b0c0d0e0f$"
                          "49d49c25f597846209f0d92e7770ab64e1c75e94b4ce6c509265ee67175d2a1e";

bool isLowerHex(std::string_view text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Only a to f change, so the result stands for the same bytes in hex and differs in letter case
// alone.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

TEST(PasswordHash, HasTheStoredShape)
{
    std::string text = PasswordHash::hash(password);
    // 8 characters of prefix, 32 digits for a 16-byte salt, one '$' and 64 digits for a 32-byte
    // key make 105. The size is asserted first because text[40] and substr(41) need a text that
    // long.
    ASSERT_EQ(text.size(), 105u);
    EXPECT_EQ(text.substr(0, 8), "$pbkdf2$");
    EXPECT_EQ(text[40], '$');
    EXPECT_TRUE(isLowerHex(text.substr(8, 32)));
    EXPECT_TRUE(isLowerHex(text.substr(41)));
}

TEST(PasswordHash, MatchesAnIndependentDerivationForAGivenSalt)
{
    EXPECT_EQ(PasswordHash::hash(password, salt), known);
    EXPECT_EQ(PasswordHash::hash(password, salt), PasswordHash::hash(password, salt));
}

TEST(PasswordHash, FreshSaltsGiveDifferentTextsThatBothVerify)
{
    std::string first = PasswordHash::hash(password);
    std::string second = PasswordHash::hash(password);
    EXPECT_NE(first, second);
    EXPECT_TRUE(PasswordHash::verify(password, first));
    EXPECT_TRUE(PasswordHash::verify(password, second));
    EXPECT_FALSE(PasswordHash::verify(SecretString("correct horse battery stapl"), first));
}

TEST(PasswordHash, VerifyAcceptanceRules)
{
    std::string saltHex = known.substr(8, 32);
    std::string keyHex = known.substr(41);
    struct Case {
        const char* name;
        std::string stored;
        bool accepted;
    };
    // Upper case is accepted in the salt but refused in the hash, so a stored hash must keep the
    // lowercase digits that hash() writes. Text before the first '$' and parts after the hash are
    // ignored. The changed-digit case picks its replacement by looking at the old digit, so the
    // text is sure to differ.
    const Case cases[] = {
        {"the text hash() writes", known, true},
        {"uppercase salt digits", "$pbkdf2$" + upper(saltHex) + "$" + keyHex, true},
        {"anything before the first $", "junk$pbkdf2$" + saltHex + "$" + keyHex, true},
        {"a further $ part after the hash", known + "$trailing", true},
        {"a further empty part", known + "$", true},
        {"uppercase hash digits", "$pbkdf2$" + saltHex + "$" + upper(keyHex), false},
        {"empty text", "", false},
        {"three parts only", "$pbkdf2$" + saltHex, false},
        {"algorithm in capitals", "$PBKDF2$" + saltHex + "$" + keyHex, false},
        {"other algorithm", "$bcrypt$" + saltHex + "$" + keyHex, false},
        {"odd-length salt", "$pbkdf2$" + saltHex.substr(1) + "$" + keyHex, false},
        {"non-hex salt", "$pbkdf2$" + saltHex.substr(0, 30) + "zz$" + keyHex, false},
        {"0x-prefixed salt", "$pbkdf2$0x" + saltHex + "$" + keyHex, false},
        {"hash one digit short", "$pbkdf2$" + saltHex + "$" + keyHex.substr(1), false},
        {"hash with a digit changed", "$pbkdf2$" + saltHex + "$" + keyHex.substr(0, 63) + (keyHex[63] == '0' ? "1" : "0"), false},
        {"other salt", "$pbkdf2$" + std::string(32, '0') + "$" + keyHex, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PasswordHash::verify(password, c.stored), c.accepted) << c.name;
}

TEST(PasswordHash, PasswordBytesAreTheUnnormalisedUTF8)
{
    // "é" precomposed and decomposed are different passwords.
    SecretString composed("caf\xC3\xA9");
    // An 'e' followed by the combining accent CC 81: six bytes against five, though both forms
    // display alike.
    SecretString decomposed("cafe\xCC\x81");
    std::string stored = PasswordHash::hash(composed, salt);
    EXPECT_TRUE(PasswordHash::verify(composed, stored));
    EXPECT_FALSE(PasswordHash::verify(decomposed, stored));
    EXPECT_TRUE(PasswordHash::verify(SecretString(""), PasswordHash::hash(SecretString(""), salt)));
}
