/*
 * Lower-cases the addresses once when built and the text at each call, then looks for them as
 * plain substrings.
 */
#include "Accounts/AddressMatcher.hpp"

#include <algorithm>

#include <openssl/crypto.h>

#include "Encoding/TextCase.hpp"

namespace kovra {

AddressMatcher::AddressMatcher(const std::vector<std::string>& addresses)
{
    // An empty name would be found in every text and make namedIn answer true for all of them.
    for (const auto& address : addresses)
        if (!address.empty()) names_.push_back(TextCase::lower(address));
}

bool AddressMatcher::namedIn(std::string_view text) const
{
    if (names_.empty()) return false;
    // The text may be a stored value: its lower-cased copy is wiped.
    std::string lowered = TextCase::lower(text);
    bool found = std::any_of(names_.begin(), names_.end(),
                             [&](const std::string& name) { return lowered.find(name) != std::string::npos; });
    OPENSSL_cleanse(lowered.data(), lowered.size());
    return found;
}

} // namespace kovra
