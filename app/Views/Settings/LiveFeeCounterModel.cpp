/*
 * Keeps the live fee counter switch in step with the portal. load() finds the wallet and reads its
 * profile on a worker; toggle() and the one-time default both go through write(), which sends the
 * whole settings object and takes over what the portal answers. The loading, saving and settling
 * flags block the switch meanwhile. settings_ holds the last known portal settings, and enabled_
 * is derived from it.
 */
#include "Views/Settings/LiveFeeCounterModel.hpp"

#include "Session/AuthSession.hpp"
#include "Vantri/LiveFeeCounter.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {
namespace {

// What the worker brings back. An empty wallet means none could be chosen, and an empty profile
// makes the setting unavailable.
struct Loaded {
    std::optional<std::string> wallet;
    std::optional<JsonObject> profile;
};

// The settings the portal answered a write with: its "settings_json", else what was sent.
JsonObject answered(const Json& data, const JsonObject& sent)
{
    // The copy is a named local because normalize() takes a pointer, which has to stay valid
    // during the call.
    const Json copy(sent);
    const Json* held = data.find("settings_json");
    return LiveFeeCounter::normalize(held ? held : &copy);
}

} // namespace

LiveFeeCounterModel::LiveFeeCounterModel(SettingsHost& host, QObject* parent)
    : QObject(parent), host_(host), loadTask_(this), writeTask_(this)
{
    settings_.set(std::string(LiveFeeCounter::key), true);
    // Another active account may mean another portal wallet.
    connect(&host_, &SettingsHost::publicKeyChanged, this, &LiveFeeCounterModel::load);
}

QString LiveFeeCounterModel::description() const
{
    return available_ ? QStringLiteral("Use the same live-accruing fee counter behavior as the web portal on the Vantri portfolio page.")
                      : QStringLiteral("Connect and authenticate an EVM wallet in Vantri to manage this portal-backed setting.");
}

// The order matters: enabled_ may be out of date while a load or a write runs, so progress is
// reported before the position.
QString LiveFeeCounterModel::status() const
{
    if (loading_) return QStringLiteral("Loading...");
    if (saving_ || settling_) return QStringLiteral("Saving...");
    return enabled_ ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

// A pending write is dropped first, since it belongs to the wallet chosen before. Its flags are
// cleared here too, or canToggle() would stay false.
void LiveFeeCounterModel::load()
{
    writeTask_.cancel();
    saving_ = false;
    settling_ = false;
    loading_ = true;
    emit changed();
    auto client = host_.vantri();
    auto portal = host_.portal();
    if (!client || !portal) {
        loadTask_.cancel();
        available_ = false;
        walletAddress_.clear();
        loading_ = false;
        emit changed();
        return;
    }
    loadTask_.run(
        QStringLiteral("live-fee-counter"),
        [client, portal, active = host_.publicKey()] {
            // Only a VantriError from choosing the wallet ends quietly with an empty result. An
            // error while reading the profile goes to the failure callback.
            Loaded out;
            try {
                // The portal session's wallet for the active account.
                out.wallet = portal->choose(active).address;
            } catch (const VantriError&) {
                return out; // none to choose: nothing to show
            }
            out.profile = VantriPortalSession::validatedProfile(*client, *out.wallet).profile;
            return out;
        },
        [this](Loaded loaded) {
            loading_ = false;
            walletAddress_ = loaded.wallet.value_or("");
            available_ = loaded.profile.has_value();
            if (loaded.profile) {
                const Json* raw = loaded.profile->find("settings_json");
                settings_ = LiveFeeCounter::normalize(raw);
                enabled_ = LiveFeeCounter::isOn(settings_);
                // No choice held yet: the default goes to the portal before the switch can move.
                if (LiveFeeCounter::isMissing(raw)) write(settings_, false);
            }
            emit changed();
        },
        [this](std::exception_ptr) {
            // The stored sessions could not be read: no portal setting to show.
            loading_ = false;
            available_ = false;
            emit changed();
        });
}

// Changes a copy of the settings so the profile's other entries are sent back with it. settings_
// itself stays as it was until the portal answers.
void LiveFeeCounterModel::toggle(bool value)
{
    if (!canToggle() || walletAddress_.empty() || !host_.vantri()) return;
    JsonObject next = settings_;
    next.set(std::string(LiveFeeCounter::key), value);
    write(std::move(next), true);
}

// byUser selects the flag to raise: saving_ for the user's change, settling_ for the default. Both
// block the switch.
void LiveFeeCounterModel::write(JsonObject next, bool byUser)
{
    auto client = host_.vantri();
    if (!client) return;
    (byUser ? saving_ : settling_) = true;
    emit changed();
    // Shared by success and failure. On success settings_ has already been replaced; on failure it
    // is untouched, so enabled_ returns to the earlier position.
    auto settle = [this] {
        saving_ = false;
        settling_ = false;
        enabled_ = LiveFeeCounter::isOn(settings_);
        emit changed();
    };
    writeTask_.run(
        QStringLiteral("live-fee-counter"),
        [client, wallet = walletAddress_, next] {
            return answered(client->forWallet(wallet)->updateSettings(next), next);
        },
        [this, settle](JsonObject held) {
            settings_ = std::move(held);
            settle();
        },
        // The switch goes back to what the portal last held.
        [settle](std::exception_ptr) { settle(); });
}

} // namespace kovra
