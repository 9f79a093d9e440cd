/*
 * Makes a real deposit from seed data without a page. Each entry point picks a seeded token and an
 * allocation, then hands both to one shared runner. The runner takes the first EVM wallet of the
 * unlocked session, makes sure it has a portal session, and builds the deposit's environment and
 * input from the model's hub. Any outcome other than done becomes a thrown Error, so a caller that
 * gets text back knows the run finished.
 */
#include "DemoDeposit.hpp"

#include <cstdio>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "Session/WalletsSigner.hpp"
#include "Storage/WalletStorage.hpp"
#include "Vantri/AppStoreDepositStore.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriPortalSession.hpp"

namespace kovra::standin {

using namespace VantriNewPosition;

namespace {

// The seed's token at its fixed address on a chain, as the deposit page offers it.
Asset seededToken(const Seed& seed, uint64_t chainId, const std::string& symbol, const std::string& network)
{
    Asset asset;
    // Neither loop stops at a match, so if the seed lists the same chain and symbol twice, the
    // last entry wins.
    for (const auto& chain : seed.chains)
        if (chain.chainId == chainId)
            for (const auto& token : chain.tokens)
                if (token.symbol == symbol) {
                    asset.address = token.address;
                    asset.decimals = token.decimals;
                }
    // An empty address covers both a missing token and one the seed lists without an address;
    // neither can be deposited.
    if (asset.address.empty()) throw Error("the seed has no " + symbol + " at a fixed address on " + network);
    asset.symbol = symbol;
    asset.isStable = true;
    asset.networkId = network;
    asset.chainId = static_cast<int64_t>(chainId);
    // When no known network has this id, asset.network keeps its default while networkId and
    // chainId are still set.
    for (const auto& known : networks())
        if (known.id == network) asset.network = known;
    return asset;
}

std::string run(AppModel& model, const Asset& asset, double usd, Allocations allocations)
{
    const auto& session = model.hub().session();
    const auto& client = model.hub().vantri();
    auto wallets = session ? session->accounts().wallets() : std::nullopt;
    if (!client || !wallets || wallets->EVM.empty()) throw Error("the seed wallet has no EVM account");
    const std::string address = wallets->EVM.front().publicKey;

    // The session is ensured for this address before the wallet's own client is taken from the
    // shared one, since the deposit's portal calls go through that client.
    VantriPortalSession::ensure(*client, session, VantriPortalSession::Wallet{address}, nullptr);
    const std::shared_ptr<VantriClient> portal = client->forWallet(address);
    const AccountStore& accounts = session->accounts();
    Environment env;
    env.client = portal;
    env.wallet = address;
    // The lambda holds the account store by reference and reads the wallets when asked to sign, so
    // the session must outlive the deposit call below.
    env.signer = std::make_shared<WalletsSigner>([&accounts] { return accounts.readableWallets(); });
    const std::shared_ptr<WalletStorage>& storage = model.hub().storage();
    // This shared pointer points at the app store inside the wallet storage but shares ownership
    // of the whole storage, so the store cannot dangle while the environment holds it.
    env.store = std::make_shared<AppStoreDepositStore>(std::shared_ptr<AppStore>(storage, &storage->app()));
    // The person confirms each review; what they were shown goes to the output.
    env.confirm = [](const std::string& review) {
        std::fprintf(stderr, "deposit review:\n%s\n", review.c_str());
        return true;
    };
    DepositInput input;
    input.asset = asset;
    input.total = usd;
    input.allocations = std::move(allocations);
    input.briselDebridgeBefore = true;
    // The page hands the run the intake chains, against whose routers each quote is checked.
    if (const Json* chains = loadIntakeConfig(*portal).find("chains"); chains && chains->isArray())
        input.intakeChains = *chains->array();
    const Outcome outcome = deposit(input, env);
    if (outcome.kind != Outcome::Kind::done) throw Error("the deposit did not end done: " + outcome.message);
    return outcome.message;
}

} // namespace

std::string depositIntoBrisel(AppModel& model, const Seed& seed, double usd)
{
    const SeedBrisel& brisel = seed.portal.brisel;
    return run(model, seededToken(seed, brisel.hubChainId, brisel.hubSymbol, brisel.hubChain), usd, {{"brisel", 100}});
}

std::string depositThroughRouter(AppModel& model, const Seed& seed, double usd)
{
    // The shares are parts of 100, so a 200 dollar deposit puts 100 in each strategy.
    for (const SeedIntakeChain& chain : seed.portal.intake.chains)
        if (chain.chain == "bsc")
            return run(model, seededToken(seed, chain.chainId, chain.canonicalSymbol, chain.chain), usd,
                       {{"ultra", 50}, {"brisel", 50}});
    throw Error("the seed has no BNB Chain intake");
}

} // namespace kovra::standin
