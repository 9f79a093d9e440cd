#pragma once
// The clipboard for secrets (recovery phrases, private keys): the copy is marked as a secret for clipboard managers
// (KDE's "x-kde-passwordManagerHint" = "secret", which Klipper and others honour by keeping no
// history of it) and taken off the clipboard after a while, when the session locks and when the
// application quits, if it is still what the clipboard holds.
#include <chrono>
#include <optional>

#include <QString>

namespace kovra::SecretClipboard {

inline constexpr std::chrono::seconds clearAfter{60};
inline constexpr const char* hintFormat = "x-kde-passwordManagerHint";

// Puts the text on the clipboard as plain text with the secret hint, and schedules the clearing.
void copy(const QString& text);
// Whether the clipboard still holds what the last copy() put there, untouched by anyone since.
bool holdsCopy();
// Clears the clipboard now when it still holds what copy() put there. The timer, a lock
// and the quit call it; tests call it instead of waiting.
void clearIfUnchanged();

// The clipboard's plain text, or none when it holds no text.
std::optional<QString> text();

} // namespace kovra::SecretClipboard
