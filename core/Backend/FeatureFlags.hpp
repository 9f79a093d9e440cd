#pragma once
// The maker's remote feature switches, read from a flags document. Only one switch exists today,
// vault sync, from the document's "vault_sync" member. The switch fails closed: it is on only
// after a refresh read a whole document that turns it on, and any failure turns it off again.
// refresh() blocks; call it from one worker at a time.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "Network/URLSession.hpp"

namespace kovra {

class FeatureFlags {
public:
    // The bundle setting naming the flags document.
    static constexpr std::string_view urlSetting = "featureFlagsURL";
    // A flags document that is slow to come is not worth waiting for: the switch stays off.
    static constexpr double timeoutSeconds = 5;

    // On the address of the bundle setting (none set: every refresh gives false).
    explicit FeatureFlags(std::shared_ptr<URLSession> session);
    FeatureFlags(std::string url, std::shared_ptr<URLSession> session);

    // Fetches the document, sets the switch and gives its new value. Never throws.
    bool refresh() noexcept;
    bool vaultSyncEnabled() const noexcept { return vaultSyncEnabled_.load(); }

    // The switch a document's body gives: its "vault_sync" as true, false, 1 or 0; false for
    // anything else, a body that is not a JSON object included.
    static bool vaultSyncOf(std::string_view body);

private:
    std::string url_;
    std::shared_ptr<URLSession> session_;
    std::atomic<bool> vaultSyncEnabled_{false};
};

} // namespace kovra
