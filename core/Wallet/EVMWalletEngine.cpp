#include "Wallet/EVMWalletEngine.hpp"

#include "Encoding/BigUInt.hpp"
#include "Network/EVMClient.hpp"

namespace kovra {

std::optional<std::string> EVMWalletEngine::feeGasPrice()
{
    try {
        const EVMClient::FeeData fees = wallet_.client()->feeData();
        if (fees.gasPrice) return fees.gasPrice->description();
        if (fees.maxFeePerGas) return fees.maxFeePerGas->description();
    } catch (const std::exception&) {
        // No fee line rather than a failed screen.
    }
    return std::nullopt;
}

TransferCost EVMWalletEngine::transferCost(const FeeRequest& request)
{
    TransferCost cost = WalletEngine::transferCost(request);
    cost.coinDecimals = 18;
    // On an EIP-1559 chain the review prices the most per gas the send may sign, not the node's
    // gas price: the reviewed fee is the ceiling of what is signed.
    try {
        const EVMClient::FeeData fees = wallet_.client()->feeData();
        if (fees.maxFeePerGas) cost.gasPrice = fees.maxFeePerGas->description();
    } catch (const std::exception&) {
        // The gas price read above stands.
    }
    const auto gas = cost.estimate ? BigUInt::fromText(*cost.estimate) : std::nullopt;
    const auto price = cost.gasPrice ? BigUInt::fromText(*cost.gasPrice) : std::nullopt;
    if (gas && price) cost.networkFee = (*gas * *price).description();
    try {
        cost.coinBalance = wallet_.client()->balance(wallet_.publicKey()).description();
    } catch (const std::exception&) {
        // Unread: the review cannot tell, and the node's own check still refuses an overdraft.
    }
    return cost;
}

} // namespace kovra
