// kovra-seed-wallet: prepares the stand-in seed's demo wallet in a throwaway data folder, through
// the application's own storage, session and account store, so the application opens on its
// unlock screen:   kovra-seed-wallet --data FOLDER [--seed FILE] [--transfer] [--deposit] [--router-deposit]
// With --transfer the wallet's history starts with one transfer: 0.05 ETH from the first EVM
// account to the seed's second holder on the local Ethereum chain, sent through the application's
// EVM engine (so the Activity tab and the transaction details have a record to show).
// With --deposit the first EVM account deposits 120 USDC on the Brisel hub through the deposit run
// (DemoDeposit), so the portfolio page opens settling after that deposit. With --router-deposit it
// deposits 120 USDT on BNB Chain half into Ultra Safe and half into Brisel through the intake router.
// The folder must be new or empty and not the user's own data folder, and the keychain must hold
// no wallet yet (scripts run it inside a private D-Bus session with a fresh gnome-keyring). The
// seed's two saved contacts are stored, and its SPL tokens are imported into the Solana account's token list from the local Solana node,
// so the bundle settings (KOVRA_BUNDLE_SETTINGS) must be the stand-in's. The phrase and the
// password never reach the output.
#include <cstdio>
#include <filesystem>
#include <string>

#include <QCoreApplication>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "DemoDeposit.hpp"
#include "Loopback.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "Session/WalletsSigner.hpp"
#include "Storage/PlatformPaths.hpp"
#include "Storage/WalletStorage.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletEngine.hpp"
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

// As the send flow does it: the engine on the chain's network (nothing stored), signed for the
// account by a signer over the stored accounts, broadcast, and recorded in the history.
void sendDemoTransfer(const standin::Seed& seed, const std::shared_ptr<WalletStorage>& storage, const AccountStore& accounts)
{
    auto wallets = accounts.wallets();
    if (!wallets || wallets->EVM.empty()) throw Error("the seed wallet has no EVM account");
    const WalletAccount& from = wallets->EVM.front();
    const standin::SeedChain* ethereum = nullptr;
    for (const auto& chain : seed.chains)
        if (chain.chainId == 1) ethereum = &chain;
    if (!ethereum || ethereum->native.balances.size() < 2) throw Error("the seed has no second holder on chain 1");
    auto engine = WalletEngines::make("EVM", storage, from.publicKey, "1", nullptr, std::make_shared<PriceCache>());
    const Json network = engine ? engine->activeNetwork() : Json();
    const Json* rpc = network.find("rpc");
    if (!engine || engine->chainId() != "1" || !rpc || !rpc->string() || !standin::Loopback::isLoopback(*rpc->string()))
        throw Error("the Ethereum network of the bundle settings is not on this machine: run beside kovra-standin");
    const WalletsSigner signer([&accounts] { return accounts.readableWallets(); });
    const SentTransfer sent = engine->sendNative(ethereum->native.balances[1].address, TransferAmount{"0.05", 18}, signer);
    if (sent.historyError) throw Error(*sent.historyError);
    std::fprintf(stderr, "seed wallet: sent 0.05 ETH on chain 1 (%s)\n", sent.hash.c_str());
}

// Two saved contacts for the send form's picker: the seed's second holder on the local Ethereum
// chain, and the wallet's own Ulvar account.
void saveContacts(const standin::Seed& seed, WalletStorage& storage, const AccountStore& accounts)
{
    JsonArray contacts;
    const auto add = [&contacts](const std::string& id, const std::string& name, const std::string& address) {
        Json contact = Json::emptyObject();
        contact.set("id", id);
        contact.set("name", name);
        contact.set("address", address);
        contact.set("chainType", "EVM");
        contacts.push_back(std::move(contact));
    };
    for (const auto& chain : seed.chains)
        if (chain.chainId == 1 && chain.native.balances.size() >= 2) add("contact-1", "Savings desk", chain.native.balances[1].address);
    if (auto wallets = accounts.wallets(); wallets && !wallets->Ulvar.empty())
        add("contact-2", "My Ulvar account", wallets->Ulvar.front().publicKey);
    storage.setObject("contacts", Json(std::move(contacts)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::filesystem::path data;
    std::filesystem::path seedFile = KOVRA_STANDIN_DIR "/seed.json";
    bool transfer = false;
    bool deposit = false;
    bool routerDeposit = false;
    const char* usage = "usage: kovra-seed-wallet --data FOLDER [--seed FILE] [--transfer] [--deposit] [--router-deposit]";
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if ((flag == "--data" || flag == "--seed") && i + 1 < argc) (flag == "--data" ? data : seedFile) = argv[++i];
        else if (flag == "--transfer") transfer = true;
        else if (flag == "--deposit") deposit = true;
        else if (flag == "--router-deposit") routerDeposit = true;
        else return fail(usage);
    }
    if (data.empty()) return fail(usage);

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
        const auto& session = model->hub().session();
        if (!session) return fail("storage unavailable (see the log)");
        session->load();
        if (session->state() != AuthSession::State::noAccount)
            return fail("this keychain already holds a wallet; the seed wallet only goes into a throwaway keyring");

        const standin::DemoWallet& demo = seed.demoWallet;
        session->savePassword(demo.password);
        session->finishSignUp(demo.phrase);
        const AccountStore& accounts = session->accounts();
        for (const auto& account : demo.accounts) accounts.createAccount(account.type, account.name);
        importSolanaTokens(seed.solana, model->hub().storage(), accounts);
        saveContacts(seed, *model->hub().storage(), accounts);
        // The first EVM account stays the active one: the portal and the portfolio belong to it.
        if (auto wallets = accounts.wallets(); wallets && !wallets->EVM.empty()) accounts.activate(wallets->EVM.front().info());
        if (transfer) sendDemoTransfer(seed, model->hub().storage(), accounts);
        if (deposit) std::fprintf(stderr, "seed wallet: %s\n", standin::depositIntoBrisel(*model, seed, 120).c_str());
        if (routerDeposit)
            std::fprintf(stderr, "seed wallet: %s\n", standin::depositThroughRouter(*model, seed, 120).c_str());
        std::fprintf(stderr, "seed wallet: %s prepared in %s\n", demo.address.c_str(), data.string().c_str());
        return 0;
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
