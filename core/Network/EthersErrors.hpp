#pragma once
// The text of a transaction mined with a failed status, in the layout of ethers v6's
// CALL_EXCEPTION errors, so that the wallet's error mapping and the logs read as they always did.
#include <string>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra::EthersErrors {

// A transaction that the caller waited for was mined and reverted.
class Reverted : public Error {
public:
    explicit Reverted(std::string message) : Error(message), message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    bool operator==(const Reverted& other) const noexcept { return message_ == other.message_; }

private:
    std::string message_;
};

// "transaction execution reverted (action=…, …, receipt={ … }, code=CALL_EXCEPTION, version=6.16.0)"
// for a receipt as "eth_getTransactionReceipt" returns it. Never throws for malformed members:
// they become nulls.
std::string revertMessage(const Json& receipt);

// The receipt as ethers' TransactionReceipt writes itself: 17 members, amounts as decimal texts,
// addresses in EIP-55 form, block numbers and indexes as numbers.
Json receiptJSON(const Json& receipt);

// ethers' detail writer: keys sorted by character code, "{ a: b }", "[ x, y ]", strings as JSON
// literals. nullptr (absent) writes as "null".
std::string stringify(const Json* value);
inline std::string stringify(const Json& value) { return stringify(&value); }

} // namespace kovra::EthersErrors
