#pragma once
// The one error of the wallet engines, the transaction history and the amount readers: a single
// sentence for the user, shown as it is.
#include <string>

#include "Base/Error.hpp"

namespace kovra {

class WalletError : public Error {
public:
    explicit WalletError(const std::string& message) : Error(message) {}

    std::string errorMessage() const { return what(); }
    bool operator==(const WalletError& other) const noexcept { return std::string_view(what()) == other.what(); }
};

} // namespace kovra
