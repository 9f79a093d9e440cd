#include "Wallet/SolanaWallet.hpp"

#include <charconv>
#include <cmath>

#include "Wallet/WalletError.hpp"

namespace kovra {

uint64_t SolanaWallet::integer(std::string_view text)
{
    const char* end = text.data() + text.size();
    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digitsOnly) {
        uint64_t value = 0;
        auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc::result_out_of_range) throw WalletError("RangeError");
        if (error != std::errc() || stop != end) throw WalletError("Invalid amount.");
        if (value == 0) throw WalletError("Invalid amount.");
        return value;
    }
    std::string_view number = text;
    bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '+' || negative)) number.remove_prefix(1);
    // from_chars reads no sign of its own beyond '-', and no second sign after ours.
    if (number.empty() || number.front() == '+' || number.front() == '-') throw WalletError("Invalid amount.");
    double value = 0;
    auto [stop, error] = std::from_chars(number.data(), end, value);
    if (error == std::errc::result_out_of_range) throw WalletError("RangeError");
    if (error != std::errc() || stop != end) throw WalletError("Invalid amount.");
    if (negative) value = -value;
    if (value == 0) throw WalletError("Invalid amount.");
    if (!std::isfinite(value) || value < 0 || std::floor(value) != value || value >= 18446744073709551616.0)
        throw WalletError("RangeError");
    return static_cast<uint64_t>(value);
}

} // namespace kovra
