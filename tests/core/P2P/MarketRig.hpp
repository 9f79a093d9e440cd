#pragma once
// The market service of the stand-in on a manual clock, the bundle settings the market pays by,
// and the development accounts that trade on it, for the market core's tests.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "Encoding/Hex.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/KeyText.hpp"
#include "Network/URLSession.hpp"
#include "P2P/P2PClient.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "StandinServer.hpp"
#include "TestSupport.hpp"

namespace kovra::test {

inline constexpr uint64_t kUlvarChainId = 4242424242;
// The seed's collection wallet (anvil's ninth development account).
inline const std::string kCollection = "0x23618e81E3f5cdF7f54C3d65f7FBc0aBf5B21E8f";
inline const std::string kMarketPath = "/api/v2/tesmo-p2p/";
// Where the Tolk token is when no chain runs (the default of MarketBundle).
inline const std::string kTolk = "0x00000000000000000000000000000000000070c1";

// Points the bundle settings at a file naming the Ulvar chain, its Tolk token and the collection
// wallet, for as long as it lives; the process environment stays as it is, since the threads of
// the test before may still be reading it.
class MarketBundle {
public:
    explicit MarketBundle(const std::string& tolk = "0x00000000000000000000000000000000000070c1",
                          const std::string& collection = kCollection, uint64_t chainId = kUlvarChainId)
    {
        const auto file = dir_.path() / "bundle.json";
        std::ofstream(file) << R"({"ulvarChainId":)" << chainId << R"(,"tolkAddress":")" << tolk
                            << R"(","p2pCollectionWallet":")" << collection << R"("})";
        BundleSettings::useFile(file);
    }
    ~MarketBundle() { BundleSettings::useFile(std::nullopt); }

private:
    TempDir dir_;
};

// A development account of the public test phrase: its address and its key.
struct Trader {
    std::string address; // EIP-55
    SecretBytes key;
};

inline Trader trader(int index)
{
    auto account = Accounts::evm(standin::publicTestPhrase, index);
    return {account.address, *KeyText::privateKey(account.privateKey.reveal())};
}

// Signs for the trader's account alone, as the session signs for a stored one.
inline WalletsSigner keysOf(const Trader& trader) { return signerOf("0x" + hex(trader.key)); }

struct MarketRig {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer market{state, "market"};
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    P2PClient client{market.url() + "/api/v2/tesmo-p2p", session, clock};

    MarketRig()
    {
        state.setUlvarChainId(kUlvarChainId);
        // The market names the Ulvar chain's Tolk token in its payments; without a node here, a
        // record of where it would be (a running chain replaces it).
        standin::LocalChain ulvar;
        ulvar.chainId = kUlvarChainId;
        ulvar.rpc = "http://127.0.0.1:1";
        for (const auto& seeded : state.seed().chains)
            for (const auto& token : seeded.tokens)
                if (seeded.chainId == kUlvarChainId && token.setting == "tolkAddress") ulvar.tokens.push_back({token, kTolk});
        state.addChain(std::move(ulvar));
    }

    int count(const std::string& method, const std::string& route) const
    {
        int n = 0;
        for (const auto& request : market.requests()) n += request.method == method && request.path == kMarketPath + route;
        return n;
    }
    int64_t nowSeconds() const
    {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    }
    Json lastBody() const { return Json::parse(market.last().body); }
};

} // namespace kovra::test
