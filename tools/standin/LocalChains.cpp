/*
 * Runs an anvil process for each chain id on a loopback port and fills the seeded ones with
 * tokens, balances and mock contracts. The constructor returns once each node answers with its own
 * chain id; prepare then works on the chains in parallel and hands the finished ones to the State,
 * each with a snapshot. revert returns to that snapshot and takes a new one. ChainContracts::load
 * supplies two kinds of bytecode: creation code is sent in a transaction, while deployed code is
 * written to a chosen address with anvil_setCode. The mutex guards nodes_, which nodes() gives out
 * as a copy.
 */
#include "LocalChains.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "CallData.hpp"
#include "DeBridgeRoutes.hpp"
#include "ChildProcess.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "JsonFile.hpp"
#include "Keys/Accounts.hpp"
#include "Loopback.hpp"
#include "Network/JSONRPCClient.hpp"
#include "State.hpp"
#include "Wallet/EVMWallet.hpp"

namespace kovra::standin {
namespace {

// One deadline for all nodes together, restarts included. The error text in the constructor spells
// out the same 15 s, so change both.
constexpr auto startLimit = std::chrono::seconds(15);
// Counts the first start too, so a node is started again at most twice.
constexpr int startAttempts = 3;
// Whole tokens the deployer keeps beside what the seed hands out, so the supply looks real.
constexpr uint64_t deployerReserve = 1'000'000;

Json rpc(const std::string& url, std::string_view method, JsonArray params = {})
{
    JSONRPCClient client(url, URLSession::shared());
    return client.call(method, Json(std::move(params)));
}

Bytes word(const UIntBytes& value)
{
    auto bytes = value.word();
    if (!bytes) throw Error("a seeded amount exceeds uint256");
    return *bytes;
}

// The ABI form of a `string` argument's tail: its length, then its bytes padded to whole words.
Bytes stringTail(std::string_view text)
{
    Bytes out = word(UIntBytes(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    // The outer modulo stops a text that already fills whole words from gaining another: 5 bytes
    // get 27 of padding, 32 bytes get none.
    out.resize(out.size() + (32 - text.size() % 32) % 32, 0);
    return out;
}

// MockToken's setUp(name, symbol, decimals).
std::string setUpData(const SeedToken& token)
{
    const Bytes name = stringTail(token.name);
    const Bytes symbol = stringTail(token.symbol);
    // The head is three words: the offset of the name, the offset of the symbol and the decimals
    // themselves. Offsets count from the start of the arguments, so the name's tail is at 96; a
    // 5-byte name takes 64 bytes there, which puts the symbol at 160.
    Bytes args = word(UIntBytes(3 * 32));
    Bytes second = word(UIntBytes(3 * 32 + name.size()));
    args.insert(args.end(), second.begin(), second.end());
    Bytes decimals = word(UIntBytes(static_cast<uint64_t>(token.decimals)));
    args.insert(args.end(), decimals.begin(), decimals.end());
    args.insert(args.end(), name.begin(), name.end());
    args.insert(args.end(), symbol.begin(), symbol.end());
    return CallData::encode("setUp(string,string,uint8)", args);
}

std::string mintData(const std::string& holder, const UIntBytes& units)
{
    Bytes args = CallData::address(holder); // a seed address, checked when read
    const Bytes amount = word(units);
    args.insert(args.end(), amount.begin(), amount.end());
    return CallData::encode("mint(address,uint256)", args);
}

// Sends as the deployer and waits for the receipt, so the next step can build on the result. Gives
// the new contract's address for a creation and "" for a plain call; a reverted transaction
// throws.
std::string send(const std::string& url, JsonObject transaction)
{
    transaction.set("from", std::string(LocalChains::deployer));
    // A limit of 3,000,000 gas. A deployment that needs more fails and is caught by the status
    // check below.
    transaction.set("gas", "0x2dc6c0");
    const Json receipt = LocalChains::sealedReceipt(url, rpc(url, "eth_sendTransaction", {Json(std::move(transaction))}));
    const Json* status = receipt.find("status");
    if (!status || !status->string() || *status->string() != "0x1") throw Error("a seed transaction failed");
    const Json* created = receipt.find("contractAddress");
    return created && created->string() ? *created->string() : std::string();
}

// The deposit mocks' code at their seeded addresses on the chain. Their settings start at zero: the
// swap pays in full, the router takes deposits.
void placeDepositMocks(const std::string& url, const Seed& seed, uint64_t chainId, const ChainContracts& contracts)
{
    for (const SeedIntakeChain& intake : seed.portal.intake.chains)
        if (intake.chainId == chainId) rpc(url, "anvil_setCode", {intake.intakeRouter, contracts.router});
    // The swap and the bridge have one seeded address each, used on every chain this is called
    // for, unlike the routers, which are seeded per chain. An empty address means the mock is left
    // out.
    if (!seed.portal.brisel.swap.empty()) rpc(url, "anvil_setCode", {seed.portal.brisel.swap, contracts.swap});
    if (!seed.portal.brisel.bridge.empty()) rpc(url, "anvil_setCode", {seed.portal.brisel.bridge, contracts.bridge});
}

// The root rounded down, by Newton's method: the estimate falls until it stops shrinking. For 10
// it goes 10, 5, 3, and the next estimate is 3 again, so 3 is the answer.
BigUInt squareRoot(const BigUInt& n)
{
    if (n.isZero()) return n;
    BigUInt x = n;
    BigUInt y = (x + BigUInt(1)) / BigUInt(2);
    while (y < x) {
        x = y;
        y = (x + n / x) / BigUInt(2);
    }
    return x;
}

// The Pyrin contracts (factory, fee manager and a router over the factory's pools) and one pool of
// the seed's WUlvar and TOLK (fee 3000) priced as the seed prices them, holding a million of each.
SeedPyrin preparePyrin(const std::string& url, const LocalChain& chain, const ChainContracts& contracts, const Seed& seed)
{
    auto deploy = [&](const std::string& code) {
        JsonObject transaction;
        transaction.set("data", code);
        return Accounts::checksum(send(url, std::move(transaction)));
    };
    // Braced initialisers run from left to right, so the factory is deployed before the fee
    // manager and the addresses, which follow from the nonce, come out the same on each run.
    SeedPyrin pyrin{{}, deploy(contracts.pyrinFactory), deploy(contracts.pyrinFeeManager)};
    // Constructor arguments follow the creation code directly, so the factory's address must be
    // known before the router is deployed.
    pyrin.router = deploy(contracts.pyrinRouter + hex(CallData::address(pyrin.poolFactory)));
    auto token = [&](std::string_view symbol) {
        for (const auto& t : chain.tokens)
            if (t.seed.symbol == symbol) return t;
        throw Error("the Ulvar chain's seed lacks " + std::string(symbol) + " for the Pyrin pool");
    };
    auto first = token("WUlvar"), second = token("TOLK");
    // The pool's token0 is the lower address. Both are lowered first because checksum capitals
    // would upset the text order: "B" sorts before "a". Whole tokens are swapped, so each symbol,
    // and with it the price, stays with its address.
    if (TextCase::lower(second.address) < TextCase::lower(first.address)) std::swap(first, second);
    // Prices become whole millionths so that the ratio below is integer arithmetic: 0.25 becomes
    // 250000. Decimals past the sixth are rounded away.
    auto micro = [&](const std::string& symbol) {
        auto price = seed.prices.find(TextCase::upper(symbol));
        if (price == seed.prices.end()) throw Error("the seed prices no " + symbol + " for the Pyrin pool");
        return BigUInt(static_cast<uint64_t>(std::llround(price->second * 1e6)));
    };
    // The pool's price is token1 per token0: the square root of the prices' ratio, in Q96.
    const BigUInt q192 = BigUInt(uint64_t{1} << 32) * BigUInt(uint64_t{1} << 32) * BigUInt(uint64_t{1} << 32) *
                         BigUInt(uint64_t{1} << 32) * BigUInt(uint64_t{1} << 32) * BigUInt(uint64_t{1} << 32);
    // Scaling by 2^192 before the root leaves 2^96 after it: prices of 4 and 1 give 2 * 2^96. It
    // multiplies before it divides to keep precision. Token decimals do not enter, so both tokens
    // must have the same number, which the reserve below takes as 18.
    const BigUInt sqrtPrice = squareRoot(q192 * micro(first.seed.symbol) / micro(second.seed.symbol));
    const UIntBytes reserve = (BigUInt(1'000'000) * BigUInt::pow10(18)).uintBytes();
    Bytes args = CallData::address(first.address);
    for (const Bytes& w : {CallData::address(second.address), word(UIntBytes(3000)), word(sqrtPrice.uintBytes()), word(reserve)})
        args.insert(args.end(), w.begin(), w.end());
    JsonObject create;
    create.set("to", pyrin.poolFactory);
    create.set("data", CallData::encode("createPool(address,address,uint24,uint160,uint128)", args));
    send(url, std::move(create));
    // The receipt of a call carries no contract address, so the factory is asked for the pool it
    // has just made, by the same pair and fee.
    Bytes lookup = CallData::address(first.address);
    for (const Bytes& w : {CallData::address(second.address), word(UIntBytes(3000))}) lookup.insert(lookup.end(), w.begin(), w.end());
    JsonObject call;
    call.set("to", pyrin.poolFactory);
    call.set("data", CallData::encode("getPool(address,address,uint24)", lookup));
    const std::string answer = *rpc(url, "eth_call", {Json(std::move(call)), "latest"}).string();
    // An ABI address fills the low 20 bytes of its word, which are the last 40 hex digits.
    const std::string pool = "0x" + answer.substr(answer.size() - 40);
    // The tokens are minted straight to the pool's address, so this has to wait until the pool is
    // known.
    for (const auto& t : {first, second}) {
        JsonObject mint;
        mint.set("to", t.address);
        mint.set("data", mintData(pool, reserve));
        send(url, std::move(mint));
    }
    return pyrin;
}

// Runs on a thread of its own for each chain: it fills a local LocalChain and only reads the
// shared seed and contracts. The order counts: the nonce is set before any deployment, the tokens
// exist before the Pyrin pool, and the snapshot closes the work.
LocalChain prepareChain(const SeedChain& seeded, std::size_t position, const std::string& url,
                        const ChainContracts& contracts, const Seed& seed, bool fixedPrice, bool pyrinChain)
{
    const SeedVault& vault = seed.portalServices.vault;
    LocalChain chain;
    chain.chainId = seeded.chainId;
    chain.rpc = url;
    chain.native = seeded.native;
    chain.unlisted = seeded.unlisted;
    rpc(url, "anvil_setCode", {std::string(EVMWallet::multicall3), contracts.multicall});
    // The services' contracts stand on the listed chains only; deBridge routes all but the Pyrin one.
    if (!seeded.unlisted) placeDepositMocks(url, seed, seeded.chainId, contracts);
    if (!pyrinChain && !seeded.unlisted) rpc(url, "anvil_setCode", {std::string(DeBridgeRoutes::dlnStub), contracts.dlnStub});
    // A nonce of its own per chain: a token's address then names one chain only, as on the real
    // networks.
    rpc(url, "anvil_setNonce", {std::string(LocalChains::deployer), Quantity::encode(UIntBytes(1000 * (position + 1)))});
    // A deployed token's address follows from the deployer's nonce, which set-ups and mints
    // advance too, so reordering seeded tokens or holders changes addresses. Chains start at 1000,
    // 2000 and so on, which leaves each a thousand deployer transactions before the ranges meet.
    for (const SeedToken& token : seeded.tokens) {
        std::string address = token.address;
        if (address.empty()) {
            JsonObject deploy;
            deploy.set("data", contracts.tokenCreation);
            address = Accounts::checksum(send(url, std::move(deploy)));
        } else {
            rpc(url, "anvil_setCode", {address, contracts.tokenCode});
        }
        auto call = [&](std::string data) {
            JsonObject transaction;
            transaction.set("to", address);
            transaction.set("data", std::move(data));
            send(url, std::move(transaction));
        };
        // Needed in both cases: code placed with anvil_setCode has run no constructor, so the
        // name, symbol and decimals come from this call.
        call(setUpData(token));
        // The reserve is in whole tokens and is scaled here, so 6 decimals give 10^12 units. The
        // holders' amounts are in smallest units already.
        call(mintData(std::string(LocalChains::deployer), (BigUInt(deployerReserve) * BigUInt::pow10(token.decimals)).uintBytes()));
        for (const auto& holder : token.holders) call(mintData(holder.address, holder.units));
        chain.tokens.push_back({token, address});
    }
    for (const auto& balance : seeded.native.balances)
        rpc(url, "anvil_setBalance", {balance.address, Quantity::encode(balance.units)});
    if (vault.chainId == seeded.chainId) LocalChains::placeVault(url, vault, contracts);
    // The Ulvar network's nodes take a fixed legacy price far below anvil's usual base fee.
    if (fixedPrice) rpc(url, "anvil_setNextBlockBaseFeePerGas", {"0x0"});
    // Has to follow the token loop, because preparePyrin looks up its two tokens in chain.tokens
    // and throws when one is absent.
    if (pyrinChain && !seed.pyrin.poolFactory.empty()) chain.pyrin = preparePyrin(url, chain, contracts, seed);
    // Taken last, so that going back to it restores everything set up above.
    chain.snapshot = *rpc(url, "evm_snapshot").string();
    return chain;
}

} // namespace

ChainContracts ChainContracts::load(const std::filesystem::path& folder)
{
    ChainContracts contracts;
    const Json tokens = readJsonFile(folder / "contracts.json");
    const Json multicall = readJsonFile(folder / "multicall-contract.json");
    // Each step of the lookup passes a null on, so a gap at any level ends in the one check below
    // instead of a dereference here.
    const Json* token = tokens.find("contracts") ? tokens.find("contracts")->find("MockToken") : nullptr;
    const Json* bytecode = token ? token->find("bytecode") : nullptr;
    const Json* tokenCode = token ? token->find("deployedBytecode") : nullptr;
    const Json vault = readJsonFile(folder / "mock-vault.json");
    const Json* code = multicall.find("deployedBytecode");
    const Json* vaultCode = vault.find("deployedBytecode");
    const Json mocks = readJsonFile(folder / "deposit-mocks.json");
    auto mockCode = [&](std::string_view name) -> const Json* {
        const Json* all = mocks.find("contracts");
        const Json* contract = all ? all->find(name) : nullptr;
        return contract ? contract->find("deployedBytecode") : nullptr;
    };
    const Json *swap = mockCode("MockSwap"), *bridge = mockCode("MockBridgeSource"), *router = mockCode("MockIntakeRouter");
    for (const Json* found : {bytecode, tokenCode, code, vaultCode, swap, bridge, router})
        if (!found || !found->string()) throw Error("the committed EVM fixtures in " + folder.string() + " lack their bytecode");
    contracts.tokenCreation = *bytecode->string();
    contracts.tokenCode = *tokenCode->string();
    contracts.multicall = *code->string();
    contracts.vault = *vaultCode->string();
    contracts.swap = *swap->string();
    contracts.bridge = *bridge->string();
    contracts.router = *router->string();
    const Json stub = readJsonFile(folder / "dln-stub.json");
    const Json* stubs = stub.find("contracts");
    const Json* stubContract = stubs ? stubs->find("DlnSourceStub") : nullptr;
    const Json* stubCode = stubContract ? stubContract->find("deployedBytecode") : nullptr;
    if (!stubCode || !stubCode->string()) throw Error("the committed EVM fixtures in " + folder.string() + " lack the DLN stub");
    contracts.dlnStub = *stubCode->string();
    const Json pyrin = readJsonFile(folder / "pyrin.json");
    // Takes "bytecode", the creation code, where mockCode takes "deployedBytecode": these
    // contracts are deployed by transaction, so their constructors run.
    auto creation = [&](std::string_view name) {
        const Json* all = pyrin.find("contracts");
        const Json* contract = all ? all->find(name) : nullptr;
        const Json* creationCode = contract ? contract->find("bytecode") : nullptr;
        if (!creationCode || !creationCode->string())
            throw Error("the committed EVM fixtures in " + folder.string() + " lack " + std::string(name));
        return *creationCode->string();
    };
    contracts.pyrinFactory = creation("PyrinTestFactory");
    contracts.pyrinFeeManager = creation("PyrinTestFeeManager");
    contracts.pyrinRouter = creation("PyrinTestRouter");
    return contracts;
}

void LocalChains::placeVault(const std::string& url, const SeedVault& vault, const ChainContracts& contracts)
{
    rpc(url, "anvil_setCode", {vault.address, contracts.vault});
}

LocalChains::Node LocalChains::spawn(const std::filesystem::path& anvil, uint64_t chainId)
{
    // The reservation is a temporary and ends with this statement, which frees the port for anvil.
    // Another program can take it in between; the constructor's restarts cover that.
    const std::string port = std::to_string(Loopback::ReservedPort().port());
    const std::string id = std::to_string(chainId);
    try {
        return {chainId, "http://127.0.0.1:" + port,
                ChildProcess::spawn({anvil.string(), "--host", "127.0.0.1", "--port", port, "--chain-id", id, "--quiet"})};
    } catch (const Error&) {
        throw Error("cannot start anvil for chain " + id);
    }
}

LocalChains::LocalChains(const std::filesystem::path& anvil, const std::vector<uint64_t>& chainIds)
{
    if (::access(anvil.c_str(), X_OK) != 0) throw Error("anvil is missing at " + anvil.string() + ": run scripts/setup");
    {
        // The lock ends with this block because nodes() and stop() below take the same mutex.
        std::lock_guard lock(mutex_);
        for (uint64_t chainId : chainIds) nodes_.push_back(spawn(anvil, chainId));
    }
    std::vector<bool> ready(chainIds.size(), false);
    std::vector<int> attempts(chainIds.size(), 1);
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    for (std::size_t done = 0; done < ready.size();) {
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if (ready[i]) continue;
            // A copy, so the mutex is not held during the wait and the request that follow.
            Node node = nodes()[i];
            int status = 0;
            // WNOHANG makes this a poll: it gives 0 while the child runs and its pid once it has
            // ended.
            if (::waitpid(node.pid, &status, WNOHANG) == node.pid) {
                // Most likely another program took the port between our probe and its start.
                if (attempts[i]++ >= startAttempts) {
                    stop();
                    throw Error("anvil for chain " + std::to_string(node.chainId) + " ended at start");
                }
                std::lock_guard lock(mutex_);
                // Replaced in place, so an index means the same chain in nodes_, ready and
                // attempts.
                nodes_[i] = spawn(anvil, node.chainId);
                continue;
            }
            try {
                // An answer alone is not enough: a node of another chain that holds this port
                // would give a different id.
                if (Quantity::decodeUInt64(rpc(node.url, "eth_chainId")) == node.chainId) {
                    ready[i] = true;
                    ++done;
                }
            } catch (const std::exception&) {
                // Not listening yet.
            }
        }
        // Leaves before the deadline is looked at, so nodes that became ready in the last round do
        // not count as late.
        if (done == ready.size()) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // A constructor that throws gets no destructor call, so the nodes must be stopped
            // here.
            stop();
            throw Error("the local chains did not start within 15 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LocalChains::~LocalChains()
{
    stop();
}

std::vector<LocalChains::Node> LocalChains::nodes() const
{
    std::lock_guard lock(mutex_);
    return nodes_;
}

void LocalChains::stop() noexcept
{
    std::lock_guard lock(mutex_);
    for (Node& node : nodes_) {
        ChildProcess::stop(node.pid);
        // Forgets the pid, since the system may give that number to another process. The
        // destructor runs this again after an explicit stop, so ChildProcess::stop has to accept
        // -1.
        node.pid = -1;
    }
}

void LocalChains::prepare(const Seed& seed, const ChainContracts& contracts, State& state) const
{
    std::vector<std::future<LocalChain>> work;
    for (const Node& node : nodes()) {
        auto seeded = std::find_if(seed.chains.begin(), seed.chains.end(),
                                   [&](const SeedChain& chain) { return chain.chainId == node.chainId; });
        if (seeded == seed.chains.end()) continue;
        // The position in the seed, not among the nodes, so a chain keeps its nonce range
        // whichever chains are started.
        const auto position = static_cast<std::size_t>(seeded - seed.chains.begin());
        // The seed and the contracts are captured by reference, which holds because every task is
        // awaited before this method returns. The url is copied, as the node list ends with the
        // loop.
        work.push_back(std::async(std::launch::async, [&contracts, &seed, &chain = *seeded, position, url = node.url,
                                                       ulvarChainId = state.ulvarChainId()] {
            return prepareChain(chain, position, url, contracts, seed, chain.chainId == seed.portal.intake.tolkChainId,
                                chain.chainId == ulvarChainId);
        }));
    }
    // Every task is awaited before the first failure is passed on.
    std::exception_ptr failure;
    for (auto& task : work) {
        try {
            // Results are added from the calling thread alone, in node order. Chains that succeed
            // are added even when another one fails.
            state.addChain(task.get());
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

Json LocalChains::sealedReceipt(const std::string& url, const Json& hash)
{
    JSONRPCClient node(url, std::make_shared<URLSession>());
    Json receipt = node.call("eth_getTransactionReceipt", Json(JsonArray{hash}));
    // Polls up to 1000 times with 2 ms between, so about two seconds and the requests' own time. A
    // transaction still unsealed after that gives a null receipt.
    for (int wait = 0; receipt.isNull() && wait < 1000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        receipt = node.call("eth_getTransactionReceipt", Json(JsonArray{hash}));
    }
    return receipt;
}

void LocalChains::revert(State& state)
{
    for (LocalChain chain : state.chains()) {
        if (chain.snapshot.empty()) continue;
        rpc(chain.rpc, "evm_revert", {chain.snapshot});
        // evm_revert uses up the snapshot it returns to, so a new one is taken at once and stored
        // with the chain; without it the next revert would name a snapshot that no longer exists.
        chain.snapshot = *rpc(chain.rpc, "evm_snapshot").string();
        state.addChain(std::move(chain));
    }
}

} // namespace kovra::standin
