/*
 * Borrows the key through withEVMKey just long enough for Ethereum::signMessage to sign the text.
 */
#include "Signing/AccountSigner.hpp"

#include "Signing/Ethereum.hpp"

namespace kovra {

std::string AccountSigner::signMessage(std::string_view address, std::string_view message) const
{
    return withEVMKey(address, [&](BytesView key) { return Ethereum::signMessage(message, key); });
}

} // namespace kovra
