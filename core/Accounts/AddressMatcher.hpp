#pragma once
// Finds account addresses named in other texts (settings keys, stored values, user-defaults keys)
// in any letter case, as addresses are stored checksummed in one place and lower-cased in another.
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

class AddressMatcher {
public:
    // Empty addresses are left out.
    explicit AddressMatcher(const std::vector<std::string>& addresses);

    bool empty() const noexcept { return names_.empty(); }
    // Whether the text contains one of the addresses.
    bool namedIn(std::string_view text) const;

private:
    std::vector<std::string> names_;
};

} // namespace kovra
