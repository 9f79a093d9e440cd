#pragma once
// Renders every onboarding, unlock and sync screen in its states to PNG files.
class QString;

namespace kovra::shots {

// True when every file was written.
bool renderOnboarding(const QString& folder);

} // namespace kovra::shots
