#include "Accounts/WalletAddress.hpp"

#include <algorithm>
#include <optional>

#include "Encoding/Graphemes.hpp"

namespace kovra::WalletAddress {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The digits of an EVM address; none for other text. A Base58 key never starts with "0" (the
// alphabet has no zero), and one of 40 characters that are all hex digits is about one in 10^17.
std::optional<std::string_view> evmDigits(std::string_view text)
{
    const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (prefixed) text.remove_prefix(2);
    else if (text.size() != 40) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), isHexDigit)) return std::nullopt;
    return text;
}

} // namespace

std::string comparable(std::string_view address)
{
    const std::string_view text = Graphemes::trimWhitespace(address);
    const auto digits = evmDigits(text);
    if (!digits) return std::string(text);
    std::string out = "0x";
    for (char c : *digits) out.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
}

bool same(std::string_view a, std::string_view b)
{
    const std::string wanted = comparable(a);
    return !wanted.empty() && wanted == comparable(b);
}

} // namespace kovra::WalletAddress
