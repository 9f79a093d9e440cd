#pragma once
// Puts the settings pages built so far on their routes: the address book and its contact editor,
// the private-key and recovery-phrase reveals, and the help centre. Their models work on the
// settings host, which must outlive the pages (the factories do nothing once it is gone).
#include "App/AppParts.hpp"

class QObject;

namespace kovra {

class SettingsHost;

namespace SettingsRoutes {

// The pages over the application's own host, made over the parts as a child of `owner`.
SettingsHost& install(AppParts parts, QObject* owner);
// The pages over a given host.
void install(SettingsHost& host);

} // namespace SettingsRoutes
} // namespace kovra
