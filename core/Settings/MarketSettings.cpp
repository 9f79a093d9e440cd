/*
 * Looks its keys up in the bundle settings at call time and turns a missing or mistyped value into
 * an empty string or 0 instead of an error.
 */
#include "Settings/MarketSettings.hpp"

#include "Encoding/TextCase.hpp"
#include "Settings/BundleSettings.hpp"

namespace kovra::BundleSettings {

std::string p2pApiOrigin()
{
    return string("p2pApiOrigin").value_or("");
}

uint64_t ulvarChainId()
{
    const Json* value = all().find("ulvarChainId");
    return value ? value->exactUInt64().value_or(0) : 0;
}

std::string tolkAddress()
{
    return TextCase::lower(string("tolkAddress").value_or(""));
}

std::string p2pCollectionWallet()
{
    return TextCase::lower(string("p2pCollectionWallet").value_or(""));
}

} // namespace kovra::BundleSettings
