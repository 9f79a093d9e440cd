#include "Wallet/EVMWalletEngine.hpp"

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

} // namespace kovra
