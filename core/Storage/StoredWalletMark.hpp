#pragma once

// A plain mark beside the data folder's files saying that a wallet was stored there when the
// application last looked. It holds nothing of the wallet: it only lets the window open on the
// unlock screen before the keychain has answered. What is stored decides once it has been read;
// a missing mark decides nothing (the window waits for the stored state).

#include <filesystem>
#include <string_view>

namespace kovra::StoredWalletMark {

inline constexpr std::string_view fileName = "kovra-wallet-stored";

bool present(const std::filesystem::path& folder) noexcept;

// Best effort: a mark that cannot be written or removed only costs the next start its shortcut
// (or shows the unlock screen until the stored state replaces it).
void set(const std::filesystem::path& folder, bool stored) noexcept;

} // namespace kovra::StoredWalletMark
