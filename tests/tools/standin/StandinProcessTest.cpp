// kovra-standin as people run it: started with the default seed, it prints its ready line, writes
// settings that stay on this machine, runs prepared local chains, answers the portal and wallet
// data routes as the real services would (checked with the application's own clients), obeys its
// control routes, keeps the test phrase and password out of its output, and leaves no node behind
// however it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Backend/PortfolioClient.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "JsonFile.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Encoding/Base58.hpp"
#include "DeBridgeRoutes.hpp"
#include "Network/EVMClient.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/UlvarClient.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Signing/Ethereum.hpp"
#include "Signing/Solana.hpp"
#include "StandinCalls.hpp"
#include "StandinProgram.hpp"
#include "StandinServer.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Swap/SwapService.hpp"
#include "Vantri/VantriPreparedActions.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWallet.hpp"

using namespace kovra;
using namespace kovra::standin;
using namespace std::chrono_literals;

namespace {

using test::becomesGone;
using test::call;
using test::Standin;
using test::devKey;
using test::DevKey;
using test::Answer;

class StandinProcess : public ::testing::Test {
protected:
    std::string service(const std::string& name) { return *ready.find("services")->find(name)->string(); }
    std::string chainURL(uint64_t id)
    {
        for (const Json& chain : *ready.find("chains")->array())
            if (chain.find("chainId")->exactUInt64() == id) return *chain.find("rpc")->string();
        return {};
    }
    Answer portal(const std::string& method, const std::string& path, const std::string& token = {},
                  std::optional<Json> body = std::nullopt, httplib::Headers headers = {})
    {
        if (!token.empty()) headers.emplace("X-Session-Token", token);
        return call(service("portal"), method, "/api/v2/portal/" + path, std::move(body), std::move(headers));
    }
    Answer control(const std::string& path, Json body = Json::emptyObject())
    {
        return call(service("control"), "POST", "/_standin/" + path, std::move(body));
    }
    Answer nonce(const DevKey& key) { return portal("POST", "auth/nonce", {}, Json::objectOf({{"wallet_address", key.address}})); }
    Answer connect(const DevKey& wallet, const Answer& issued, const Bytes& signer)
    {
        return portal("POST", "auth/connect", {},
                      Json::objectOf({{"chain", "bsc"},
                                      {"nonce", *issued.data().find("nonce")},
                                      {"signature", Ethereum::signMessage(*issued.data().find("message")->string(), signer)},
                                      {"wallet_address", wallet.address}}));
    }
    std::string signIn(const DevKey& key)
    {
        Answer connected = connect(key, nonce(key), key.secret);
        const Json* token = connected.status == 200 ? connected.data().find("session_token") : nullptr;
        return token && token->string() ? *token->string() : std::string();
    }
    // Symbol → address of a chain's tokens, from the swap backend's list.
    std::map<std::string, std::string> tokens(uint64_t chainId)
    {
        Answer list = call(service("maker"), "GET", "/api/v2/wulvar-swap/ulvar_getSupportedTokens?chainId=" + std::to_string(chainId));
        std::map<std::string, std::string> out;
        for (const Json& token : *list.data().find("tokens")->array())
            out[*token.find("symbol")->string()] = *token.find("address")->string();
        return out;
    }

    Standin standin;
    Json ready = standin.ready();
    Seed seed = test::standinSeed();
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
};

} // namespace

TEST_F(StandinProcess, ServesTheSeedOnLocalChainsAndEndsEveryAnvil)
{
    ASSERT_TRUE(ready.isObject()) << standin.output();
    EXPECT_EQ(*ready.find("ready"), Json(true));
    EXPECT_EQ(*ready.find("pid"), Json(static_cast<long long>(standin.pid())));

    // Settings in the layout of the bundle's, where every address is on this machine.
    const Json settings = readJsonFile(*ready.find("settings")->string());
    EXPECT_EQ(*settings.find("ulvarChainId"), *readJsonFile(KOVRA_BUNDLE_FILE).find("ulvarChainId"));
    std::function<void(const Json&, const std::string&)> onlyLoopback = [&](const Json& value, const std::string& path) {
        if (const std::string* text = value.string(); text && text->find("://") != std::string::npos) {
            EXPECT_EQ(text->rfind("http://127.0.0.1:", 0), 0u) << path << " = " << *text;
        }
        if (value.array())
            for (std::size_t i = 0; i < value.array()->size(); ++i) onlyLoopback((*value.array())[i], path + "[" + std::to_string(i) + "]");
        if (value.object())
            for (const auto& member : *value.object()) onlyLoopback(member.value, path + "." + member.key);
    };
    onlyLoopback(settings, "settings");
    EXPECT_EQ(*settings.find("vantriWebOrigin")->string(), service("portal"));

    // Each chain: its id, the Multicall3-compatible code at the canonical address, the seeded
    // balances of coins and tokens.
    const std::string multicall = *readJsonFile(KOVRA_SOURCE_DIR "/tests/fixtures/evm/multicall-contract.json")
                                       .find("deployedBytecode")
                                       ->string();
    ASSERT_EQ(ready.find("chains")->size(), seed.chains.size());
    for (const SeedChain& chain : seed.chains) {
        const std::string url = chainURL(chain.chainId);
        JSONRPCClient rpc(url, session);
        EXPECT_EQ(Quantity::decodeUInt64(rpc.call("eth_chainId", Json::emptyArray())), chain.chainId);
        EXPECT_EQ(TextCase::lower(*rpc.call("eth_getCode", Json(JsonArray{std::string(EVMWallet::multicall3), "latest"})).string()),
                  TextCase::lower(multicall));
        EVMClient client(url, chain.chainId, session);
        for (const auto& balance : chain.native.balances) EXPECT_EQ(client.balance(balance.address), balance.units);
        auto deployed = tokens(chain.chainId);
        for (const SeedToken& token : chain.tokens) {
            ASSERT_EQ(deployed.count(token.symbol), 1u) << token.symbol;
            for (const auto& holder : token.holders)
                EXPECT_EQ(client.tokenBalance(deployed[token.symbol], holder.address), holder.units) << token.symbol;
        }
        if (chain.chainId == 4242424242) {
            EXPECT_EQ(*settings.find("wulvarAddress"), Json(deployed["WUlvar"]));
            EXPECT_EQ(*settings.find("tolkAddress"), Json(deployed["TOLK"]));
        }
    }

    // The unlisted chain runs and is marked so in the ready line, but the settings name its node
    // nowhere, allow no deBridge contract on it, and no service's contract stands on it.
    std::vector<uint64_t> unlisted;
    for (const Json& node : *ready.find("chains")->array())
        if (const Json* mark = node.find("unlisted"); mark && *mark == Json(true)) unlisted.push_back(*node.find("chainId")->exactUInt64());
    ASSERT_EQ(unlisted, std::vector<uint64_t>{100});
    const std::string written = settings.dump();
    for (const char* end : {"\"", "/"}) EXPECT_EQ(written.find("\"" + chainURL(100) + end), std::string::npos) << written;
    EXPECT_EQ(settings.find("debridgeContracts")->find("100"), nullptr);
    EXPECT_NE(settings.find("debridgeContracts")->find("1"), nullptr);
    EXPECT_EQ(*JSONRPCClient(chainURL(100), session)
                   .call("eth_getCode", Json(JsonArray{std::string(DeBridgeRoutes::dlnStub), "latest"}))
                   .string(),
              "0x");

    // The mock vault of prepared actions sits on its seeded chain.
    const SeedVault& vault = seed.portalServices.vault;
    const std::string vaultCode =
        *readJsonFile(KOVRA_SOURCE_DIR "/tests/fixtures/evm/mock-vault.json").find("deployedBytecode")->string();
    JSONRPCClient vaultChain(chainURL(vault.chainId), session);
    EXPECT_EQ(TextCase::lower(*vaultChain.call("eth_getCode", Json(JsonArray{vault.address, "latest"})).string()),
              TextCase::lower(vaultCode));
    // … and the written settings let prepared actions call it, and only it, through that chain's node.
    const PreparedActionLimits limits = PreparedActionLimits::from(settings);
    ASSERT_EQ(limits.chains.count(vault.chainId), 1u);
    EXPECT_EQ(limits.chains.at(vault.chainId).vaults, std::set<std::string>{TextCase::lower(vault.address)});
    EXPECT_EQ(limits.chains.at(vault.chainId).node, chainURL(vault.chainId));
    EXPECT_FALSE(limits.chains.at(vault.chainId).maxFee.isZero());
    EXPECT_NE(limits.gasCap, 0u);

    // The portfolio list's balances are what the chains say, read by the application's client.
    const DevKey demo = devKey(0);
    Answer list = call(service("portal"), "GET", "/api/portfolio?wallet=" + demo.address);
    ASSERT_EQ(list.status, 200);
    std::size_t rows = 0;
    for (const Json& asset : *list.data().find("assets")->array()) {
        const std::map<std::string, uint64_t> chains{{"eth", 1}, {"bsc", 56}, {"arbitrum", 42161}};
        const uint64_t chainId = chains.at(*asset.find("chain")->string());
        EVMClient client(chainURL(chainId), chainId, session);
        const std::string address = *asset.find("contractAddress")->string();
        const UIntBytes held = address.empty() ? client.balance(demo.address) : client.tokenBalance(address, demo.address);
        EXPECT_EQ(*asset.find("balance")->string(), Units::format(held.description(), static_cast<int>(*asset.find("decimals")->exactInt64())));
        ++rows;
    }
    EXPECT_EQ(rows, 5u + 3u + 3u); // coins and tokens of chains 1, 56 and 42161
    PortfolioClient portfolio(session, Clock::system(), std::make_shared<PriceCache>(),
                              {service("portal") + "/api", service("maker"), service("images") + "/logos/"});
    auto held = portfolio.tokens(demo.address, true);
    ASSERT_EQ(held.size(), rows);
    EXPECT_EQ(held[1].symbol, "USDC");
    EXPECT_EQ(held[1].balance, 2450.75);
    EXPECT_EQ(held[1].usdRate, 1.0);
    EXPECT_EQ(held[1].icon.rfind(service("images") + "/logos/blockchains/ethereum/assets/", 0), 0u);
    EXPECT_EQ(portfolio.fetchUlvarPrice(), std::optional<double>(0.0421));

    // The extra chains: the swap backend's list, Linea's node and the price feed, through the
    // application's own reader.
    Json linea = Json::parse(R"({"chainId": 59144, "symbol": "LINEA", "nativeToken": {"name": "Ether", "symbol": "ETH", "decimals": 18}})");
    linea.set("rpc", chainURL(59144));
    ExtraChainBalances extra(std::make_shared<SwapService>(service("maker"), session), [&] { return JsonArray{linea}; }, session,
                             service("prices"), Clock::system());
    JsonArray extraRows = extra.tokens(demo.address, true);
    ASSERT_EQ(extraRows.size(), 3u);
    EXPECT_EQ(*extraRows[0].find("symbol"), Json("ETH"));
    EXPECT_EQ(*extraRows[0].find("balance"), Json(0.412));
    EXPECT_EQ(*extraRows[0].find("usdRate"), Json(3120.55));
    EXPECT_EQ(*extraRows[1].find("usdRate"), Json(1.0));

    // The Ulvar node answers its own method from the Ulvar chain.
    UlvarClient ulvar(service("ulvar") + "/", session);
    UlvarClient::AccountState state = ulvar.accountState(demo.address);
    EXPECT_EQ(state.balance, "15230500000000000000000");
    EXPECT_EQ(state.balanceFormatted, std::optional<std::string>("15230.5"));

    // Sign-in with a seeded key; what the real portal refuses, with its statuses.
    const std::string token = signIn(demo);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(portal("GET", "me", token).status, 200);
    // The portal names the vault and its chain's node.
    Answer config = portal("GET", "wallet/vault-config", token);
    EXPECT_EQ(*config.data().find("rpc_url"), Json(chainURL(vault.chainId)));
    EXPECT_EQ(*config.data().find("vault_address"), Json(TextCase::lower(vault.address)));
    const DevKey other = devKey(1);
    EXPECT_EQ(connect(demo, nonce(demo), other.secret).status, 401);
    Answer issued = nonce(demo);
    EXPECT_EQ(connect(demo, issued, demo.secret).status, 200);
    EXPECT_EQ(connect(demo, issued, demo.secret).status, 401);
    issued = nonce(demo);
    control("clock/advance", Json::objectOf({{"seconds", 301}}));
    EXPECT_EQ(connect(demo, issued, demo.secret).status, 401);
    EXPECT_EQ(portal("GET", "me").status, 401);
    const std::string otherToken = signIn(other);
    EXPECT_EQ(portal("GET", "me", otherToken, std::nullopt, {{"X-Wallet-Address", demo.address}}).status, 401);

    // An off-list wallet: not allowed, and the whitelist 403 elsewhere.
    const std::string offList = signIn(devKey(2));
    EXPECT_EQ(*portal("GET", "access-status", offList).data().find("allowed"), Json(false));
    Answer refused = portal("GET", "portfolio/summary", offList);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(*refused.body.find("error")->find("message"), Json("Wallet is not on the whitelist"));

    // Control routes.
    control("allow-list", Json::objectOf({{"wallet", devKey(2).address}, {"allowed", true}}));
    EXPECT_EQ(*portal("GET", "access-status", offList).data().find("allowed"), Json(true));
    control("sessions/expire", Json::objectOf({{"wallet", demo.address}}));
    EXPECT_EQ(portal("GET", "me", token).status, 401);
    EXPECT_EQ(portal("GET", "me", otherToken).status, 200);
    control("faults", Json::objectOf({{"service", "maker"}, {"method", "GET"}, {"path", "/api/v2/price/ulvar_getUlvarCoinMarketPrice"},
                                      {"status", 502}}));
    EXPECT_EQ(call(service("maker"), "GET", "/api/v2/price/ulvar_getUlvarCoinMarketPrice").status, 502);
    EXPECT_EQ(call(service("maker"), "GET", "/api/v2/price/ulvar_getUlvarCoinMarketPrice").status, 200);
    // A reset puts the chains back as well.
    JSONRPCClient(chainURL(1), session).call("anvil_setBalance", Json(JsonArray{demo.address, "0x0"}));
    EXPECT_TRUE(EVMClient(chainURL(1), 1, session).balance(demo.address).isZero());
    EXPECT_EQ(control("reset").status, 200);
    EXPECT_EQ(EVMClient(chainURL(1), 1, session).balance(demo.address), seed.chains[0].native.balances[0].units);
    EXPECT_EQ(portal("GET", "me", otherToken).status, 401);
    EXPECT_EQ(*portal("GET", "access-status", signIn(devKey(2))).data().find("allowed"), Json(false));

    // The local Solana chain: the settings' Solana network is its node, holding the seed's SOL and
    // tokens, read by the application's client; a reset puts it back as well.
    const std::string solanaRPC = *ready.find("solana")->find("rpc")->string();
    EXPECT_EQ(*settings.find("networks")->find("NON-EVM")->find("3")->find("Mainnet")->find("rpc"), Json(solanaRPC));
    SolanaClient solana(solanaRPC, "confirmed", session);
    for (const auto& balance : seed.solana.balances) EXPECT_EQ(UIntBytes(solana.balance(balance.address)), balance.units);
    for (const auto& mint : seed.solana.tokens) {
        EXPECT_EQ(solana.mintDecimals(mint.mint), mint.decimals);
        for (const auto& holder : mint.holders) {
            const std::string account =
                Base58::encode(Solana::associatedTokenAddress(*Base58::decode(mint.mint), *Base58::decode(holder.address)));
            EXPECT_EQ(solana.tokenAccountBalance(account).amount, holder.units.description()) << mint.mint;
        }
    }
    const std::string solanaHolder = seed.solana.balances.at(0).address;
    JSONRPCClient(solanaRPC, session).call("svm_airdrop", Json(JsonArray{Json(solanaHolder), Json("1")}));
    const UIntBytes seeded = seed.solana.balances[0].units;
    EXPECT_NE(UIntBytes(solana.balance(solanaHolder)), seeded);
    EXPECT_EQ(control("reset").status, 200);
    EXPECT_EQ(UIntBytes(solana.balance(solanaHolder)), seeded);

    // SIGTERM ends it and every node it started, and removes its own folder.
    std::vector<pid_t> anvils;
    for (const Json& chain : *ready.find("chains")->array())
        anvils.push_back(static_cast<pid_t>(*chain.find("pid")->exactInt64()));
    anvils.push_back(static_cast<pid_t>(*ready.find("solana")->find("pid")->exactInt64()));
    EXPECT_EQ(standin.end(SIGTERM), 0);
    for (pid_t anvil : anvils) EXPECT_TRUE(becomesGone(anvil)) << anvil;
    EXPECT_FALSE(std::filesystem::exists(*ready.find("dir")->string()));

    // The public test phrase and the throwaway password never reach a line of its output.
    const std::string output = standin.output();
    EXPECT_EQ(output.find(publicTestPhrase), std::string::npos);
    EXPECT_EQ(output.find(seed.demoWallet.password.reveal()), std::string::npos);
    EXPECT_NE(output.find("standin: stopped"), std::string::npos);
}

TEST_F(StandinProcess, ThePyrinPoolOnTheUlvarChainIsWhatTheSettingsAllowAndItsRouterSwaps)
{
    ASSERT_TRUE(ready.isObject()) << standin.output();
    const std::string settingsFile = *ready.find("settings")->string();
    const Json settings = readJsonFile(settingsFile);
    const Json* allowed = settings.find("pyrinDexFallback");
    ASSERT_TRUE(allowed && allowed->isObject());
    // The maker names the contracts deployed on the Ulvar chain, and the settings allow exactly those.
    Answer config = call(service("maker"), "GET", "/api/v2/pyrin-pools/ulvar_fetchConfig");
    const Json* v2 = config.data().find("configMap")->find("V2");
    EXPECT_EQ(*v2->find("PYRIN_DEX_POOL_FACTORY_ADDRESS"), *allowed->find("poolFactory"));
    EXPECT_EQ(*v2->find("PYRIN_DEX_SWAP_ROUTER_FEE_MANAGER"), *allowed->find("feeManager"));
    EXPECT_EQ(*v2->find("PYRIN_DEX_SWAP_ROUTER_ADDRESS"), *allowed->find("router"));
    EXPECT_NE(*allowed->find("poolFactory"), Json(seed.pyrin.poolFactory));

    // With those settings the engine quotes WUlvar for TOLK from the pool at the seed's prices.
    const uint64_t ulvarChain = *settings.find("ulvarChainId")->exactUInt64();
    BundleSettings::useFile(settingsFile);
    SwapEndpoints endpoints{service("maker"), {}};
    endpoints.pyrinRPC = chainURL(ulvarChain);
    SwapService swap(endpoints, nullptr, session);
    auto deployed = tokens(ulvarChain);
    const auto quote = swap.quotes().pyrinQuote(deployed["WUlvar"], deployed["TOLK"], "1000000000000000000", 3000);
    const double tolk = JS::number(Json(Units::format(quote.amountOut.description(), 18)));
    EXPECT_NEAR(tolk, 0.0421 * 0.997, 1e-4);

    // The seed's wallet swaps one WUlvar for TOLK through the deployed router, as the app would:
    // with the chain's own node, the gas hooks in place and the confirmed quote as the floor.
    const auto ulvarId = static_cast<int64_t>(ulvarChain);
    SwapService app(SwapEndpoints{service("maker"), {{ulvarId, chainURL(ulvarChain)}}}, nullptr, session);
    const Accounts::EVMAccount wallet = Accounts::evm(publicTestPhrase, 0);
    SwapExecution::Params p(ulvarId, ulvarId, SwapToken{18, false, std::nullopt, "Wrapped Ulvar", "WUlvar", deployed["WUlvar"]},
                          SwapToken{6, false, std::nullopt, "Tolk", "TOLK", deployed["TOLK"]}, "1", wallet.address,
                          std::make_shared<WalletsSigner>(test::signerOf(wallet.privateKey.reveal())));
    p.estimatedOutputWei = quote.amountOut.description();
    EVMClient ulvar(chainURL(ulvarChain), ulvarChain, session);
    auto tolkHeld = [&] {
        return SwapQuotes::word(ulvar.call(deployed["TOLK"], *fromHex("70a08231" + std::string(24, '0') +
                                                                      hex(Ethereum::addressBytes(wallet.address)))),
                                 0);
    };
    const BigUInt before = tolkHeld();
    const auto result = app.execution().execute(p);
    BundleSettings::useFile(std::nullopt);
    EXPECT_EQ(result.swapType, SwapType::ulvarPyrinDex);
    EXPECT_FALSE(result.pending);
    const BigUInt floor = *BigUInt::fromText(SwapExecution::minimumOutput(quote.amountOut.uintBytes(), 1.0).description());
    EXPECT_GE(tolkHeld(), before + floor);
}

TEST(StandinProcessEnd, AKilledStandinTakesItsNodesWithIt)
{
    Standin standin;
    Json ready = standin.ready();
    ASSERT_TRUE(ready.isObject()) << standin.output();
    std::vector<pid_t> anvils;
    for (const Json& chain : *ready.find("chains")->array())
        anvils.push_back(static_cast<pid_t>(*chain.find("pid")->exactInt64()));
    anvils.push_back(static_cast<pid_t>(*ready.find("solana")->find("pid")->exactInt64()));
    ASSERT_EQ(anvils.size(), test::standinSeed().chains.size() + 1); // and the Solana node
    EXPECT_EQ(standin.end(SIGKILL), 128 + SIGKILL);
    for (pid_t anvil : anvils) EXPECT_TRUE(becomesGone(anvil)) << anvil;
    std::filesystem::remove_all(*ready.find("dir")->string());
}

TEST(StandinProcessEnd, ASeedAddressOffThisMachineStopsItBeforeAnythingStarts)
{
    test::TempDir dir;
    Json seed = readJsonFile(KOVRA_STANDIN_SEED);
    seed.find("portal")->set("profiles", Json::parse(R"([{"wallet_address": "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",
        "settings": {"avatar": "https://avatars.example/kestrel.png"}}])"));
    {
        std::ofstream(dir / "seed.json") << seed.dump();
    }
    Standin standin({"--seed", (dir / "seed.json").string(), "--dir", (dir / "run").string()});
    EXPECT_EQ(standin.line(), "");
    EXPECT_EQ(standin.end(SIGTERM), 1);
    EXPECT_NE(standin.output().find("standin: seed.portal.profiles[0].settings.avatar: an address outside this machine"),
              std::string::npos)
        << standin.output();
    EXPECT_FALSE(std::filesystem::exists(dir / "run"));
}
