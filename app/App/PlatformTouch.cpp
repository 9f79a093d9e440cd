/*
 * Reports wallet addresses in the background, with the time of the last attempt for each kept in
 * the user defaults. Every route ends in touch(): touchMany() feeds it distinct addresses, and the
 * heartbeat calls touchMany() once at the start and again on each tick. The check and the stamp
 * happen on the calling thread; only the send itself goes to the pool.
 */
#include "App/PlatformTouch.hpp"

#include <set>

#include <QPointer>
#include <QThreadPool>

#include "Accounts/WalletAddress.hpp"
#include "App/AppInfo.hpp"
#include "Keys/Accounts.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/UserDefaults.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"

namespace kovra {

PlatformTouch::Options PlatformTouch::applicationOptions()
{
    Options options;
    auto client = std::make_shared<VantriClient>(VantriEnv::origin(), URLSession::shared());
    options.send = [client](const std::string& wallet, const std::string& version) {
        client->platformTouch(wallet, version);
    };
    options.defaults = &UserDefaults::standard();
    options.version = AppInfo::version();
    return options;
}

PlatformTouch::PlatformTouch(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
    // Empty options get the process-wide objects here, so the other methods use these pointers
    // without testing them.
    if (!options_.defaults) options_.defaults = &UserDefaults::standard();
    if (!options_.clock) options_.clock = &Clock::system();
    if (!options_.timers) options_.timers = &TimerSource::main();
    if (!options_.pool) options_.pool = QThreadPool::globalInstance();
}

void PlatformTouch::touch(std::string_view address)
{
    std::string wallet = WalletAddress::comparable(address);
    // The portal knows EVM wallets only: another account's address could only be refused.
    if (wallet.empty() || !Accounts::isEVMAddress(wallet)) return;
    std::string key = std::string(keyPrefix) + wallet;
    double last = options_.defaults->number(key);
    double now = std::chrono::duration<double, std::milli>(options_.clock->now().time_since_epoch()).count();
    // With a stamp of 1,000,000,000 a touch at 1,021,599,999 is dropped, and one at 1,021,600,000
    // goes out. A zero stamp never holds a report back.
    if (last > 0 && now - last < throttleMilliseconds) return;
    // Stored before sending: a failed report holds the next attempt back like a successful one.
    options_.defaults->set(key, Json(now));
    if (!options_.send) return;
    // The job owns copies of all it uses, so it may outlive this object.
    options_.pool->start([send = options_.send, wallet, version = options_.version] { send(wallet, version); });
}

void PlatformTouch::touchMany(const std::vector<std::string>& addresses)
{
    std::set<std::string> seen;
    for (const auto& address : addresses)
        if (seen.insert(WalletAddress::comparable(address)).second) touch(address);
}

void PlatformTouch::startHeartbeat(WalletProvider provider)
{
    touchMany(provider ? provider() : std::vector<std::string>{});
    heartbeat_.reset();
    QPointer<PlatformTouch> self(this);
    heartbeat_ = options_.timers->every(heartbeatInterval, [self, provider] {
        if (self) self->touchMany(provider ? provider() : std::vector<std::string>{});
    });
}

} // namespace kovra
