// The session over the real Secret Service (the private gnome-keyring of tests/peers/with-keyring):
// the wallet password is never kept in the keychain, and one that an earlier version stored there
// is deleted by the next unlock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <libsecret/secret.h>

#include "SessionSupport.hpp"
#include "Storage/SystemKeychain.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::SessionFixture;
using State = AuthSession::State;

namespace {

constexpr std::string_view kPassword = "Keyring p4ss!";
const std::string kPhrase = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Every item of any service whose account is "appPassword", locked ones included.
int storedPasswordItems()
{
    static const SecretSchema accountOnly = {
        "com.vantri.kovra-desktop.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    GError* error = nullptr;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("appPassword"));
    GList* items = secret_service_search_sync(nullptr, &accountOnly, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

bool anyFileHolds(const std::filesystem::path& folder, std::string_view text)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && test::readFile(entry.path()).find(text) != std::string::npos) return true;
    return false;
}

// The tests share one private keyring, and sign-up refuses over a stored wallet: start each from none.
void startWithoutWallet(SessionFixture& f)
{
    f.restart();
    if (f.session->state() != State::noAccount) f.session->resetWallet();
    ASSERT_EQ(f.session->state(), State::noAccount);
}

} // namespace

TEST(StoredPassword, SignUpAndUnlockLeaveNoPasswordInTheKeychain)
{
    SessionFixture f(std::make_shared<SystemKeychain>());
    startWithoutWallet(f);
    f.session->savePassword(SecretString(kPassword));
    f.session->finishSignUp(SecretString(kPhrase));
    ASSERT_EQ(f.session->state(), State::unlocked);
    EXPECT_TRUE(f.hasItem("login"));
    EXPECT_EQ(storedPasswordItems(), 0) << "after sign-up";

    f.restart();
    ASSERT_EQ(f.session->state(), State::locked);
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(storedPasswordItems(), 0) << "after unlock";
    EXPECT_FALSE(anyFileHolds(f.dir.path(), kPassword));
}

TEST(StoredPassword, TheNextUnlockDeletesAPasswordAnEarlierVersionStored)
{
    SessionFixture f(std::make_shared<SystemKeychain>());
    startWithoutWallet(f);
    f.session->savePassword(SecretString(kPassword));
    f.session->finishSignUp(SecretString(kPhrase));
    f.stack.secure->setJSON("appPassword", asBytes("\"" + std::string(kPassword) + "\""));
    ASSERT_EQ(storedPasswordItems(), 1);

    f.restart();
    EXPECT_FALSE(f.session->unlock(SecretString("Wrong p4ss!")));
    EXPECT_EQ(storedPasswordItems(), 1) << "a refused unlock changes nothing";
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(storedPasswordItems(), 0);

    // The reset deletes one as well.
    f.stack.secure->setJSON("appPassword", asBytes("\"" + std::string(kPassword) + "\""));
    f.session->resetWallet();
    EXPECT_EQ(f.session->state(), State::noAccount);
    EXPECT_EQ(storedPasswordItems(), 0);
}
