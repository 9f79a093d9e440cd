// kovra-seed-wallet against gnome-keyring in a private bus, beside a running kovra-standin whose
// settings it uses (as scripts/run --local does): it prepares the seed's wallet through the
// application's own storage (which then unlocks with the seed's password), whose Solana account
// the engine the application builds shows with the seed's SOL and tokens on the local Solana node
// and sends from; and it refuses any folder or keychain that is not throwaway. The phrase and the
// password never reach its output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "Accounts/AccountStore.hpp"
#include "Session/AuthSession.hpp"
#include "Session/WalletsSigner.hpp"
#include "Keys/Accounts.hpp"
#include "Network/SolanaClient.hpp"
#include "StandinProgram.hpp"
#include "StandinServer.hpp"
#include "Storage/SystemKeychain.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletEngines.hpp"

using namespace kovra;

namespace {

// One stand-in for the whole program; its settings are the bundle settings of this process (read
// once, before any test) and of the tool.
using LocalStandin = test::StandinEnvironment;
[[maybe_unused]] ::testing::Environment* const localStandin = ::testing::AddGlobalTestEnvironment(new LocalStandin);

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

    // The Solana account, as the application's engine shows it on the local Solana node: the seed's
    // SOL and both tokens, and a SOL send that arrives.
    ASSERT_EQ(wallets->nonEVM.size(), 1u);
    const WalletAccount& solanaAccount = wallets->nonEVM[0];
    EXPECT_EQ(solanaAccount.accountName, "Solana account");
    const auto seed = test::standinSeed();
    EXPECT_EQ(solanaAccount.publicKey, seed.solana.balances.at(0).address);
    auto prices = std::make_shared<PriceCache>();
    prices->set({{"SOL", 182.4}});
    auto engine = WalletEngines::make("NON-EVM", stack.storage, solanaAccount.publicKey, "3", nullptr, prices);
    ASSERT_TRUE(engine);
    const std::string rpc = *LocalStandin::ready.find("solana")->find("rpc")->string();
    EXPECT_EQ(*engine->activeNetwork().find("rpc"), Json(rpc));
    JsonArray rows = engine->listToken();
    ASSERT_EQ(rows.size(), 3u);
    const std::pair<const char*, double> expected[] = {{"SOL", 12.5}, {"USDC", 1520.75}, {"BONK", 2450000}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(*rows[i].find("symbol"), Json(expected[i].first)) << i;
        EXPECT_EQ(*rows[i].find("balance"), Json(expected[i].second)) << i;
    }
    EXPECT_EQ(*rows[0].find("usdRate"), Json(182.4));
    EXPECT_EQ(*rows[1].find("tokenAddress"), Json(seed.solana.tokens[0].mint));

    const std::string recipient = Accounts::solana(Bytes(32, 0x5a)).publicKey;
    SentTransfer sent = engine->sendNative(recipient, TransferAmount{"0.25", 9}, WalletsSigner::of(*wallets));
    EXPECT_FALSE(sent.pending);
    SolanaClient node(rpc, "confirmed", std::make_shared<URLSession>());
    EXPECT_EQ(node.balance(recipient), 250'000'000u);
    EXPECT_EQ(node.balance(solanaAccount.publicKey), 12'500'000'000u - 250'000'000u - 5000u);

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
