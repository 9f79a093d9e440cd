#pragma once
// The EVM engine as a WalletEngine: each requirement answered by the EVMWallet it holds, plus the
// gas price for the fee line and cloning after a network switch.
#include <memory>
#include <optional>
#include <string>

#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

class EVMWalletEngine final : public WalletEngine {
public:
    explicit EVMWalletEngine(EVMWallet wallet) : wallet_(std::move(wallet)) {}

    // The engine itself, for what the interface does not carry (receipts, native details).
    EVMWallet& wallet() noexcept { return wallet_; }
    const EVMWallet& wallet() const noexcept { return wallet_; }

    std::string networkType() const override { return "EVM"; }
    std::string publicKey() const override { return wallet_.publicKey(); }
    JsonArray chains() const override { return wallet_.chains(); }
    Json activeNetwork() const override { return wallet_.activeNetwork(); }

    JsonArray listToken() override { return wallet_.listToken(); }
    void importToken(const std::string& address) override { wallet_.importToken(address); }
    Json tokenDetails(const std::string& address) override { return wallet_.tokenDetails(address); }
    // Never none: the engine falls back to fixed gas limits.
    std::optional<std::string> estimate(const std::optional<FeeRequest>& request) override { return wallet_.estimateFee(request); }
    // The legacy gas price, else the maximum fee per gas, in wei; none when the node cannot say.
    std::optional<std::string> feeGasPrice() override;
    // The gas limit times the gas price, and the account's coin read now (none when unread).
    TransferCost transferCost(const FeeRequest& request) override;
    SentTransfer sendNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer) override
    {
        return wallet_.transferNative(to, amount, signer);
    }
    SentTransfer sendToken(const std::string& tokenAddress, const std::string& to, const TransferAmount& amount,
                           const AccountSigner& signer) override
    {
        return wallet_.transferToken(tokenAddress, to, amount, signer);
    }
    TransferLookups startLookups(const JsonArray&) override { return wallet_.startLookups(); }
    void changeActiveNetwork(const Json& network) override { wallet_.changeActiveNetwork(network); }
    // Rereads the networks, so custom networks saved since are offered.
    std::shared_ptr<WalletEngine> clone() const override { return std::make_shared<EVMWalletEngine>(wallet_.clone()); }
    std::shared_ptr<WalletEngine> cloneOn(const Json& network) const override
    {
        return std::make_shared<EVMWalletEngine>(wallet_.cloneOn(network));
    }

private:
    EVMWallet wallet_;
};

} // namespace kovra
