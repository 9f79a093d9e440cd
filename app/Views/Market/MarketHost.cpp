#include "Views/Market/MarketHost.hpp"

namespace kovra {

void MarketHost::goWhenUnlocked(const QString& path)
{
    if (state() == AuthSession::State::unlocked) go(path);
}

} // namespace kovra
