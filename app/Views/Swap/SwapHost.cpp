/*
 * Passes navigation on to go or replace only if the lock state, read at the call, is unlocked.
 */
#include "Views/Swap/SwapHost.hpp"

namespace kovra {

void SwapHost::goWhenUnlocked(const QString& path, const QVariantMap& routeState)
{
    if (state() == AuthSession::State::unlocked) go(path, routeState);
}

void SwapHost::replaceWhenUnlocked(const QString& path, const QVariantMap& routeState)
{
    if (state() == AuthSession::State::unlocked) replace(path, routeState);
}

} // namespace kovra
