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

// Whether the folder provably holds no wallet, so the window may open on the welcome screen before
// the keychain has answered: it does not exist, or it holds only files that never hold one (the
// window's place, the login item's setting, the one-instance lock, the mark that the earlier
// application's data was imported, which went into the settings file). No settings file, no
// keychain fallback, no mark, none of the earlier application's data; a folder that cannot be
// listed proves nothing. The stores still open as ever before anything is written.
bool provablyEmpty(const std::filesystem::path& folder) noexcept;

// Best effort: a mark that cannot be written or removed only costs the next start its shortcut
// (or shows the unlock screen until the stored state replaces it).
void set(const std::filesystem::path& folder, bool stored) noexcept;

} // namespace kovra::StoredWalletMark
