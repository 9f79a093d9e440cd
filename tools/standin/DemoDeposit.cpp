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
#include "Vantri/VantriPortalSession.hpp"

namespace kovra::standin {

using namespace VantriNewPosition;

std::string depositIntoBrisel(AppModel& model, const Seed& seed, double usd)
{
    const auto& session = model.hub().session();
    const auto& client = model.hub().vantri();
    auto wallets = session ? session->accounts().wallets() : std::nullopt;
    if (!client || !wallets || wallets->EVM.empty()) throw Error("the seed wallet has no EVM account");
    const std::string address = wallets->EVM.front().publicKey;

    const SeedBrisel& brisel = seed.portal.brisel;
    Asset asset;
    for (const auto& chain : seed.chains)
        if (chain.chainId == brisel.hubChainId)
            for (const auto& token : chain.tokens)
                if (token.symbol == brisel.hubSymbol) {
                    asset.address = token.address;
                    asset.decimals = token.decimals;
                }
    if (asset.address.empty()) throw Error("the seed's Brisel hub has no deposit token at a fixed address");
    asset.symbol = brisel.hubSymbol;
    asset.isStable = true;
    asset.networkId = brisel.hubChain;
    asset.chainId = static_cast<int64_t>(brisel.hubChainId);
    for (const auto& known : networks())
        if (known.id == brisel.hubChain) asset.network = known;

    VantriPortalSession::ensure(*client, session, VantriPortalSession::Wallet{address}, nullptr);
    VantriClient::WalletScope scope(*client, address);
    const AccountStore& accounts = session->accounts();
    Environment env;
    env.client = client;
    env.wallet = address;
    env.signer = std::make_shared<WalletsSigner>([&accounts] { return accounts.readableWallets(); });
    const std::shared_ptr<WalletStorage>& storage = model.hub().storage();
    env.store = std::make_shared<AppStoreDepositStore>(std::shared_ptr<AppStore>(storage, &storage->app()));
    // The person confirms each review; what they were shown goes to the output.
    env.confirm = [](const std::string& review) {
        std::fprintf(stderr, "deposit review:\n%s\n", review.c_str());
        return true;
    };
    DepositInput input;
    input.asset = asset;
    input.total = usd;
    input.allocations = {{"brisel", 100}};
    input.briselDebridgeBefore = true;
    const Outcome outcome = deposit(input, env);
    if (outcome.kind != Outcome::Kind::done) throw Error("the Brisel deposit did not end done: " + outcome.message);
    return outcome.message;
}

} // namespace kovra::standin
