#pragma once
// The swap engine's one error: a sentence for the user.
#include <optional>
#include <string>

#include "Base/Error.hpp"

namespace kovra {

class SwapError : public Error {
public:
    explicit SwapError(std::string message) : Error(std::move(message)) {}
};

// A swap transaction mined and reverted: nothing was swapped, but its gas was paid.
class SwapReverted : public SwapError {
public:
    SwapReverted(std::string message, std::string hash, std::optional<std::string> feeWei)
        : SwapError(std::move(message)), hash_(std::move(hash)), feeWei_(std::move(feeWei))
    {
    }
    const std::string& hash() const noexcept { return hash_; }
    const std::optional<std::string>& feeWei() const noexcept { return feeWei_; }

private:
    std::string hash_;
    std::optional<std::string> feeWei_;
};

} // namespace kovra
