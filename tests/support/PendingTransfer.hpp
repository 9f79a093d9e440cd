#pragma once
// A transfer of the history left "pending", as an engine records one whose confirmation did not
// come within its wait: a native transfer of 1000 base units. Tests set what their case needs
// (type, nonce, lastValidBlockHeight) before storing record.json().
#include <string>

#include "Wallet/TransactionStore.hpp"

namespace kovra::test {

inline TransferRecord pendingTransfer(std::string hash, std::string from, std::string chainId, std::string networkType = "EVM")
{
    TransferRecord record;
    record.type = "transfer-native-token";
    record.hash = std::move(hash);
    record.timestamp = 1'797'117'000'000;
    record.networkType = std::move(networkType);
    record.from = std::move(from);
    record.to = "0x2222222222222222222222222222222222222222";
    record.amount = "1000";
    record.chainId = std::move(chainId);
    record.txStatus = "pending";
    return record;
}

} // namespace kovra::test
