/*
 * Turns a back request into go(), dropping it unless the wallet is unlocked.
 */
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

void SettingsHost::back()
{
    if (state() == AuthSession::State::unlocked) go(QStringLiteral("/settings"));
}

} // namespace kovra
