// kovra-seed-wallet against gnome-keyring in a private bus: it prepares the seed's wallet through
// the application's own storage (which then unlocks with the seed's password), and it refuses any
// folder or keychain that is not throwaway. The phrase and the password never reach its output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "Accounts/AccountStore.hpp"
#include "Session/AuthSession.hpp"
#include "StandinServer.hpp"
#include "Storage/SystemKeychain.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool with its output (both streams) captured.
ToolRun seedWallet(const std::vector<std::string>& arguments)
{
    std::string command = std::string("'") + KOVRA_SEED_WALLET_PROGRAM + "'";
    for (const auto& argument : arguments) command += " '" + argument + "'";
    command += " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, got);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void expectNoSecret(const std::string& output)
{
    const auto seed = test::standinSeed();
    EXPECT_EQ(output.find(seed.demoWallet.phrase.reveal()), std::string::npos) << output;
    EXPECT_EQ(output.find(seed.demoWallet.password.reveal()), std::string::npos) << output;
}

} // namespace

TEST(SeedWallet, PreparesTheSeedsWalletThatUnlocksWithItsPassword)
{
    test::TempDir dir;
    const auto data = dir / "data";
    ToolRun run = seedWallet({"--data", data.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "seed wallet: 0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266 prepared in " + data.string() + "\n");
    expectNoSecret(run.output);

    // The application's storage finds it locked, and the seed's password opens it.
    auto stack = test::openStack(data, std::make_shared<SystemKeychain>());
    AuthSession session(stack.storage);
    session.load();
    EXPECT_EQ(session.state(), AuthSession::State::locked);
    EXPECT_FALSE(session.unlock(SecretString("Wrong-password-1")));
    EXPECT_TRUE(session.unlock(test::standinSeed().demoWallet.password));
    auto wallets = session.accounts().wallets();
    ASSERT_TRUE(wallets);
    ASSERT_EQ(wallets->EVM.size(), 1u);
    EXPECT_EQ(wallets->EVM[0].publicKey, "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
    EXPECT_EQ(wallets->Ulvar.size(), 1u);
    EXPECT_EQ(wallets->Ulvar[0].accountName, "Ulvar account");
    ASSERT_TRUE(wallets->ACTIVE);
    EXPECT_EQ(wallets->ACTIVE->publicKey, wallets->EVM[0].publicKey);

    // Never on top of something: the same folder again, or a new folder over this keychain.
    ToolRun again = seedWallet({"--data", data.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, "seed wallet: refusing " + data.string() + ": the seed wallet only goes into a new, empty folder\n");
    ToolRun otherFolder = seedWallet({"--data", (dir / "other").string()});
    EXPECT_EQ(otherFolder.status, 1);
    EXPECT_EQ(otherFolder.output,
              "seed wallet: this keychain already holds a wallet; the seed wallet only goes into a throwaway keyring\n");
}

TEST(SeedWallet, RefusesTheUsersOwnDataFolderAndABadSeed)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config) << "run through ctest (label keychain)";
    const std::string own = std::string(config) + "/kovra-desktop";
    ToolRun run = seedWallet({"--data", own});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "seed wallet: refusing the user's own data folder " + own + "\n");
    EXPECT_FALSE(std::filesystem::exists(own));

    test::TempDir dir;
    {
        std::ofstream(dir / "seed.json") << R"({"chains": []})";
    }
    ToolRun bad = seedWallet({"--data", (dir / "data").string(), "--seed", (dir / "seed.json").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "seed wallet: seed.chains: at least one chain is needed\n");
    EXPECT_EQ(seedWallet({}).status, 1);
}
