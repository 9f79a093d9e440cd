#include "Swap/SwapEndpoints.hpp"

#include "Settings/BundleNetworks.hpp"
#include "Settings/BundleSettings.hpp"
#include "Swap/SwapService.hpp"

namespace kovra {

SwapEndpoints SwapEndpoints::production()
{
    return {BundleSettings::string(SwapService::makerOriginSetting).value_or(""), BundleSettings::evmRpcs()};
}

} // namespace kovra
