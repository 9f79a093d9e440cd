// The system keychain over a Secret Service that never answers (a private bus of this program's
// own): every call ends with "no answer" once its bound has passed, opening the stores fails with
// that error instead of hanging, and the end of the process ends a call at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "Base/CancelToken.hpp"
#include "SilentSecretService.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/KeychainWithFallback.hpp"
#include "Storage/SystemKeychain.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

// The bus and the silent service for the whole program, set up before libsecret first looks for
// the session bus (it keeps the first one it finds).
const test::SilentSecretService& silentService()
{
    static test::PrivateSessionBus bus;
    static bool pointed = ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1) == 0;
    static test::SilentSecretService service(bus.address());
    EXPECT_TRUE(pointed && !bus.address().empty());
    return service;
}

constexpr SystemKeychain::Bounds shortBounds{std::chrono::milliseconds(200), std::chrono::milliseconds(300)};

// Runs the call; its KeychainError status and how long it took.
template <typename Call>
std::pair<int32_t, std::chrono::milliseconds> timed(Call call)
{
    auto start = std::chrono::steady_clock::now();
    int32_t status = 0;
    try {
        call();
    } catch (const KeychainError& error) {
        status = error.status();
    }
    return {status, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

} // namespace

TEST(SilentKeychain, EveryCallEndsWithNoAnswerAfterItsBound)
{
    ASSERT_TRUE(silentService().owned());
    SystemKeychain keychain(shortBounds);
    SecretBytes value = {1, 2, 3};
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"read", [&] { keychain.read("kovra-test", "wallets"); }},
        {"read any account", [&] { keychain.read("kovra-test", std::nullopt); }},
        {"write", [&] { keychain.write("kovra-test", "wallets", value); }},
        {"remove", [&] { keychain.remove("kovra-test", "wallets"); }},
    };
    for (const auto& c : cases) {
        auto [status, took] = timed(c.call);
        EXPECT_EQ(status, KeychainError::noAnswer) << c.name;
        EXPECT_GE(took, 200ms) << c.name;
        EXPECT_LT(took, 2s) << c.name;
    }
    auto [status, took] = timed([&] { EXPECT_FALSE(keychain.exists("kovra-test", "wallets")); });
    EXPECT_EQ(status, 0) << "exists never throws: a keychain that cannot answer holds nothing it can show";
    EXPECT_LT(took, 2s);
    EXPECT_EQ(KeychainError(KeychainError::noAnswer).what(), std::string("The keychain did not answer in time. (-1001)"));
}

TEST(SilentKeychain, TheStoresFailToOpenInsteadOfHanging)
{
    ASSERT_TRUE(silentService().owned());
    test::TempDir dir;
    auto keychain = std::make_shared<SystemKeychain>(shortBounds);
    auto [secrets, tookSecrets] = timed([&] { KeychainWithFallback::open(dir.path(), keychain); });
    EXPECT_EQ(secrets, KeychainError::noAnswer);
    EXPECT_LT(tookSecrets, 2s);
    auto [settings, tookSettings] = timed([&] { AppStore::open(dir.path(), *keychain); });
    EXPECT_EQ(settings, KeychainError::noAnswer);
    EXPECT_LT(tookSettings, 2s);
    // Nothing was created in place of what could not be read.
    EXPECT_FALSE(std::filesystem::exists(dir / "kovra-desktop-store.json"));
}

// Cancels the process token while a call with a long bound waits; exits 0 when the call then ended
// with "no answer" at once.
[[noreturn]] void endTheProcessDuringACall()
{
    SystemKeychain keychain({std::chrono::milliseconds(20'000), std::chrono::milliseconds(20'000)});
    const int taken = silentService().callsTaken();
    auto call = std::async(std::launch::async, [&] { return timed([&] { keychain.read("kovra-test", "wallets"); }); });
    // The call waits on the keyring once the keyring has taken it, however long a busy machine takes.
    for (int i = 0; i < 20'000 && silentService().callsTaken() == taken; ++i) std::this_thread::sleep_for(1ms);
    CancelToken::process().cancel();
    auto [status, took] = call.get();
    std::exit(status == KeychainError::noAnswer && took < 2s ? 0 : 1);
}

// In a child process: the process token is cancelled for good there.
TEST(SilentKeychainDeathTest, TheEndOfTheProcessEndsAWaitingCall)
{
    ASSERT_TRUE(silentService().owned());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endTheProcessDuringACall(), ::testing::ExitedWithCode(0), "");
}
