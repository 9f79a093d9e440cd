#pragma once
// The maker service of the stand-in on a manual clock, and the development accounts that sign in
// to it, for the backend clients' tests.
#include <memory>
#include <string>

#include "KeySigner.hpp"
#include "StandinServer.hpp"
#include "Keys/Accounts.hpp"
#include "Network/URLSession.hpp"

namespace kovra::test {

struct DevWallet {
    std::string address; // EIP-55
    std::shared_ptr<const AccountSigner> signer;
};

inline DevWallet devWallet(int index)
{
    auto account = Accounts::evm(standin::publicTestPhrase, index);
    return {account.address, std::make_shared<WalletsSigner>(signerOf(account.privateKey.reveal()))};
}

struct MakerRig {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();

    int count(const std::string& method, const std::string& path) const
    {
        int n = 0;
        for (const auto& request : maker.requests()) n += request.method == method && request.path == path;
        return n;
    }
};

} // namespace kovra::test
