/*
 * Hands out one type's accounts as a reference that must not outlive the object, or all three
 * lists joined as an independent copy.
 */
#include "Accounts/AccountInfo.hpp"

namespace kovra {

const std::vector<AccountInfo>& AccountInfos::list(std::string_view type) const
{
    if (type == AccountTypes::EVM) return EVM;
    if (type == AccountTypes::Ulvar) return Ulvar;
    return nonEVM;
}

std::vector<AccountInfo> AccountInfos::all() const
{
    std::vector<AccountInfo> result;
    // Lists of 2, 1 and 3 accounts reserve 6 places, so no insert below reallocates.
    result.reserve(EVM.size() + Ulvar.size() + nonEVM.size());
    for (const auto* accounts : {&EVM, &Ulvar, &nonEVM}) result.insert(result.end(), accounts->begin(), accounts->end());
    return result;
}

} // namespace kovra
