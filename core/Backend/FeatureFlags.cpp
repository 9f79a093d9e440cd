#include "Backend/FeatureFlags.hpp"

#include "Backend/BackendHTTP.hpp"
#include "Settings/BundleSettings.hpp"

namespace kovra {

FeatureFlags::FeatureFlags(std::shared_ptr<URLSession> session)
    : FeatureFlags(BundleSettings::string(urlSetting).value_or(""), std::move(session))
{
}

FeatureFlags::FeatureFlags(std::string url, std::shared_ptr<URLSession> session)
    : url_(std::move(url)), session_(std::move(session))
{
}

bool FeatureFlags::vaultSyncOf(std::string_view body)
{
    Json document;
    try {
        document = Json::parse(body);
    } catch (const std::exception&) {
        return false;
    }
    const Json* value = document.isObject() ? document.find("vault_sync") : nullptr;
    if (!value) return false;
    if (value->isBool()) return *value->boolean();
    // Some publishers write switches as 1 and 0; any other number is not a switch.
    return value->isNumber() && value->number() == 1.0;
}

bool FeatureFlags::refresh() noexcept
{
    bool enabled = false;
    try {
        HTTPClient http = BackendHTTP::make(url_, session_, {}, false);
        http.timeout = timeoutSeconds;
        http.deadline = timeoutSeconds;
        // A cached document could keep a switch on after the maker turned it off.
        auto answer = http.exchangeResponse(HTTPClient::Method::get, url_, {}, std::nullopt,
                                            {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}});
        // Only a whole 200 answer counts: a 204 or a partial answer carries no document.
        if (answer.response && answer.response->status == 200)
            enabled = vaultSyncOf({reinterpret_cast<const char*>(answer.body.data()), answer.body.size()});
    } catch (...) {
        enabled = false;
    }
    vaultSyncEnabled_.store(enabled);
    return enabled;
}

} // namespace kovra
