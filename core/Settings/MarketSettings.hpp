#pragma once
// The bundle settings the market pays by: the Ulvar network's chain id, the Tolk token on it and
// the market's collection wallet, the only recipient a market payment may have. Read afresh at
// each call (tests reload the settings).
#include <cstdint>
#include <string>

namespace kovra::BundleSettings {

// "p2pApiOrigin": where the market's API is served; empty when missing (the market is then on
// the maker's API origin).
std::string p2pApiOrigin();
// "ulvarChainId"; 0 when missing or not a whole number.
uint64_t ulvarChainId();
// "tolkAddress", lower-cased; empty when missing.
std::string tolkAddress();
// "p2pCollectionWallet", lower-cased; empty when missing, and then nothing is paid.
std::string p2pCollectionWallet();

} // namespace kovra::BundleSettings
