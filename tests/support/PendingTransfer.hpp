#pragma once
// A transfer of the history left "pending", as an engine records one whose confirmation did not
// come within its wait: a native transfer of 1000 base units. Tests set what their case needs
// (type, nonce, lastValidBlockHeight, timestamp) before storing record.json().
#include <cstdint>
#include <string>

#include "Wallet/TransactionStore.hpp"

namespace kovra::test {

// When pendingTransfer's records were sent (milliseconds): a test clock near it finds them recent.
inline constexpr int64_t sentAt = 1'797'117'000'000;

inline TransferRecord pendingTransfer(std::string hash, std::string from, std::string chainId, std::string networkType = "EVM")
{
    TransferRecord record;
    record.type = "transfer-native-token";
    record.hash = std::move(hash);
    record.timestamp = sentAt;
    record.networkType = std::move(networkType);
    record.from = std::move(from);
    record.to = "0x2222222222222222222222222222222222222222";
    record.amount = "1000";
    record.chainId = std::move(chainId);
    record.txStatus = "pending";
    return record;
}

} // namespace kovra::test
