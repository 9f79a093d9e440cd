#include "Views/Swap/SwapHost.hpp"

namespace kovra {

void SwapHost::goWhenUnlocked(const QString& path, const QVariantMap& routeState)
{
    if (state() == AuthSession::State::unlocked) go(path, routeState);
}

} // namespace kovra
