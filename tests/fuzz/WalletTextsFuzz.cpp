// The fee text reads the engines' gas texts from chain answers, and the link and CSV texts take
// stored and remote data: none may crash, and each keeps its promise whatever the input.
#include <cstdlib>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Encoding/UTF8.hpp"
#include "Wallet/WalletTexts.hpp"

using namespace kovra;

namespace {

bool isFeeText(const std::string& text, std::string_view gas)
{
    if (text == "Calculating..." || text == "<0.000001" || text == gas) return true;
    std::string_view rest = text;
    if (rest.starts_with('~')) {
        rest.remove_prefix(1);
        if (rest.starts_with('-')) rest.remove_prefix(1);
        auto point = rest.find('.');
        if (point == std::string_view::npos || point == 0 || rest.size() - point - 1 != 6) return false;
    } else if (rest.starts_with('-')) {
        rest.remove_prefix(1);
    }
    if (rest.empty()) return false;
    for (char c : rest)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto split = input.find('\n');
    std::string_view first = input.substr(0, split);
    std::string_view second = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    for (const char* symbol : {"ETH", "SOL"}) {
        std::string fee = WalletTokens::estimatedFee(first, std::string(second), std::string(symbol));
        if (!isFeeText(fee, first)) std::abort();
    }

    std::string link = WalletTokens::transactionExplorerURL(first, second);
    if (!link.empty() && !WalletTokens::isWebLink(link)) std::abort();

    if (UTF8::isValid(first)) {
        std::string cut = WalletTokens::truncate(first, 3, 2);
        if (cut != first && cut.find("...") == std::string::npos) std::abort();
    }

    Json row = Json::emptyObject();
    row.set("a", std::string(first));
    row.set("b", std::string(second));
    std::string csv = WalletTokens::csv({"a", "b"}, {row});
    // A text that could start a formula (a sign after any spaces, tabs and line breaks, or a
    // leading tab or line break) is made inert in its cell.
    const auto lead = first.find_first_not_of(" \t\r\n");
    const bool risky = (!first.empty() && (first[0] == '\t' || first[0] == '\r' || first[0] == '\n')) ||
                       (lead != std::string_view::npos && std::string_view("=+-@").find(first[lead]) != std::string_view::npos);
    if (risky && csv.find("\n\"'") == std::string::npos) std::abort();
    return 0;
}
