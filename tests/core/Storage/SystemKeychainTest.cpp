// Runs inside a private D-Bus session with an unlocked gnome-keyring (see tests/peers/with-keyring).
#include <gtest/gtest.h>

#include "KeyringControl.hpp"
#include "Storage/SystemKeychain.hpp"

using namespace kovra;

namespace {

// Copies exactly the characters of the view, with no terminator added, so comparisons with what
// was read are by exact length.
SecretBytes secret(std::string_view text)
{
    return SecretBytes(text.begin(), text.end());
}

} // namespace

TEST(SystemKeychain, WritesReadsOverwritesAndDeletes)
{
    SystemKeychain keychain;
    // An item that was never written is an ordinary answer for all three calls: no value, false
    // and false, with no exception.
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), std::nullopt);
    EXPECT_FALSE(keychain.exists("kovra-test", "wallets"));
    EXPECT_FALSE(keychain.remove("kovra-test", "wallets"));

    keychain.write("kovra-test", "wallets", secret("first"));
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), secret("first"));
    keychain.write("kovra-test", "wallets", secret("second"));
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), secret("second"));
    EXPECT_TRUE(keychain.exists("kovra-test", "wallets"));

    // Overwriting left one item, so one delete removes it.
    EXPECT_TRUE(keychain.remove("kovra-test", "wallets"));
    EXPECT_FALSE(keychain.exists("kovra-test", "wallets"));
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), std::nullopt);
}

TEST(SystemKeychain, ValuesAreBinarySafe)
{
    SystemKeychain keychain;
    // Zero bytes at the start, middle and end would cut the value short if it were handled as a C
    // string; 0xFF and 0x80 would break it as UTF-8 text.
    SecretBytes value = {0x00, 0xFF, 0x00, 'a', 0x80, 0x00};
    keychain.write("kovra-test", "binary", value);
    EXPECT_EQ(keychain.read("kovra-test", "binary"), value);
    // A stored empty value must stay distinct from a missing item, which reads as nullopt.
    keychain.write("kovra-test", "empty", SecretBytes{});
    EXPECT_EQ(keychain.read("kovra-test", "empty"), SecretBytes{});
}

TEST(SystemKeychain, ReadWithoutAccountFindsAnyAccountOfTheService)
{
    SystemKeychain keychain;
    EXPECT_EQ(keychain.read("kovra-test Safe Storage", std::nullopt), std::nullopt);
    keychain.write("kovra-test Safe Storage", "Some Other Key", secret("pw"));
    EXPECT_EQ(keychain.read("kovra-test Safe Storage", std::nullopt), secret("pw"));
    // Services are matched exactly, not by prefix.
    EXPECT_EQ(keychain.read("kovra-test Safe", std::nullopt), std::nullopt);
    // Leaving the account out widens the search, but naming one still demands that very account:
    // the item here belongs to another.
    EXPECT_EQ(keychain.read("kovra-test Safe Storage", "Kovra Key"), std::nullopt);
}

TEST(SystemKeychain, ALockedItemIsAnErrorNotMissing)
{
    SystemKeychain keychain;
    keychain.write("kovra-test", "locked", secret("value"));
    kovra::test::setDefaultCollectionLocked(true);
    // No display: the unlock prompt cannot be shown, so the item stays locked.
    try {
        keychain.read("kovra-test", "locked");
        // Reached only if the read did not throw. The failure is non-fatal, so the collection is
        // still unlocked below for the tests that follow.
        ADD_FAILURE() << "a locked item read as a value";
    } catch (const KeychainError& e) {
        EXPECT_EQ(e.status(), KeychainError::interactionNotAllowed) << e.what() << " / " << e.detail();
    }
    // Existence can be told without the secret, so a locked item still counts as present.
    EXPECT_TRUE(keychain.exists("kovra-test", "locked"));
    kovra::test::setDefaultCollectionLocked(false);
    EXPECT_EQ(keychain.read("kovra-test", "locked"), secret("value"));
}
