#pragma once
// Draws the real window over the local stand-in's data: the unlock screen of the seed's wallet,
// then, unlocked with the seed's password, each chosen route. It runs inside what tools/shots/local
// prepares (the stand-in and its chains, the settings pointing at them, a throwaway data folder
// with the seed's wallet, a private bus with gnome-keyring), with QT_QPA_PLATFORM=offscreen.
class QString;

namespace kovra::shots {

// True when every picture was written.
bool renderLocal(const QString& folder);

} // namespace kovra::shots
