/*
 * Checks the lock state at the call itself; a refused path is not kept for later.
 */
#include "Views/ReleasePool/ReleasePoolHost.hpp"

namespace kovra {

void ReleasePoolHost::goWhenUnlocked(const QString& path)
{
    if (state() == AuthSession::State::unlocked) go(path);
}

} // namespace kovra
