#pragma once
// The base of the engines that tests of engine users script: what they do not script answers
// nothing, and no transfer is ever sent.
#include <optional>
#include <string>

#include "Encoding/Json.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra::test {

class StubEngine : public WalletEngine {
public:
    void importToken(const std::string&) override {}
    Json tokenDetails(const std::string&) override { return Json::emptyObject(); }
    std::optional<std::string> estimate(const std::optional<FeeRequest>&) override { return std::nullopt; }
    std::optional<std::string> feeGasPrice() override { return std::nullopt; }
    SentTransfer sendNative(const std::string&, const TransferAmount&, const AccountSigner&) override
    {
        throw WalletError("not in tests");
    }
    SentTransfer sendToken(const std::string&, const std::string&, const TransferAmount&, const AccountSigner&) override
    {
        throw WalletError("not in tests");
    }
};

} // namespace kovra::test
