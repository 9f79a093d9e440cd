// kovra-seed-wallet: prepares the stand-in seed's demo wallet in a throwaway data folder, through
// the application's own storage, session and account store, so the application opens on its
// unlock screen:   kovra-seed-wallet --data FOLDER [--seed FILE]
// The folder must be new or empty and not the user's own data folder, and the keychain must hold
// no wallet yet (scripts run it inside a private D-Bus session with a fresh gnome-keyring). The
// seed's SPL tokens are imported into the Solana account's token list from the local Solana node,
// so the bundle settings (KOVRA_BUNDLE_SETTINGS) must be the stand-in's. The phrase and the
// password never reach the output.
#include <cstdio>
#include <filesystem>
#include <string>

#include <QCoreApplication>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "Loopback.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/PlatformPaths.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletEngines.hpp"

using namespace kovra;

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "seed wallet: %s\n", message.c_str());
    return 1;
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ignored;
    return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
}

// As a person would: each mint imported through the Solana engine, which reads it from the node.
void importSolanaTokens(const standin::SeedSolana& seed, const std::shared_ptr<WalletStorage>& storage, const AccountStore& accounts)
{
    auto wallets = accounts.wallets();
    if (seed.tokens.empty() || !wallets || wallets->nonEVM.empty()) return;
    auto engine = WalletEngines::make("NON-EVM", storage, wallets->nonEVM.front().publicKey, "", nullptr,
                                      std::make_shared<PriceCache>());
    const Json network = engine ? engine->activeNetwork() : Json();
    const Json* rpc = network.find("rpc");
    if (!rpc || !rpc->string() || !standin::Loopback::isLoopback(*rpc->string()))
        throw Error("the Solana network of the bundle settings is not on this machine: run beside kovra-standin");
    for (const auto& token : seed.tokens) engine->importToken(token.mint);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::filesystem::path data;
    std::filesystem::path seedFile = KOVRA_STANDIN_DIR "/seed.json";
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if ((flag == "--data" || flag == "--seed") && i + 1 < argc) (flag == "--data" ? data : seedFile) = argv[++i];
        else return fail("usage: kovra-seed-wallet --data FOLDER [--seed FILE]");
    }
    if (data.empty()) return fail("usage: kovra-seed-wallet --data FOLDER [--seed FILE]");

    const auto own = PlatformPaths::userFolder(PlatformPaths::UserFolder::applicationSupport) / "kovra-desktop";
    std::error_code error;
    if (sameFolder(data, own)) return fail("refusing the user's own data folder " + own.string());
    if (std::filesystem::exists(data, error) && !std::filesystem::is_empty(data, error))
        return fail("refusing " + data.string() + ": the seed wallet only goes into a new, empty folder");

    try {
        const standin::Seed seed = standin::Seed::load(seedFile);
        std::filesystem::create_directories(data);
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
        auto model = AppModel::open(data, std::make_shared<SystemKeychain>());
        const auto& session = model->session();
        if (!session) return fail("storage unavailable (see the log)");
        session->load();
        if (session->state() != AuthSession::State::noAccount)
            return fail("this keychain already holds a wallet; the seed wallet only goes into a throwaway keyring");

        const standin::DemoWallet& demo = seed.demoWallet;
        session->savePassword(demo.password);
        session->finishSignUp(demo.phrase);
        const AccountStore& accounts = session->accounts();
        for (const auto& account : demo.accounts) accounts.createAccount(account.type, account.name);
        importSolanaTokens(seed.solana, model->storage(), accounts);
        // The first EVM account stays the active one: the portal and the portfolio belong to it.
        if (auto wallets = accounts.wallets(); wallets && !wallets->EVM.empty()) accounts.activate(wallets->EVM.front());
        std::fprintf(stderr, "seed wallet: %s prepared in %s\n", demo.address.c_str(), data.string().c_str());
        return 0;
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
