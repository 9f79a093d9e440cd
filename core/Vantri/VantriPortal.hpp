#pragma once
// The application's one portal session: which wallet is the portal's for the active account
// (chosen once per active account), its sign-in through the session's signer, and the profile the
// last admitting check read, kept for the first page that asks. A screen names its wallet by
// address and holds neither the session nor a key. The service hub builds one over its client and
// session; tests build their own. account, choose and the ensures block: run them on workers; the
// rest answer at once. Safe from any thread. The errors are those of the VantriPortalSession
// functions each one names; a session that is gone counts as a locked one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Encoding/Json.hpp"
#include "Vantri/VantriPortalSession.hpp"

namespace kovra {

class AuthSession;
class VantriClient;

class VantriPortal {
public:
    // The profile an admitting check read, and the wallet it is of.
    struct CheckedProfile {
        std::string wallet;
        JsonObject profile;
    };

    VantriPortal(std::shared_ptr<VantriClient> client, std::weak_ptr<const AuthSession> session);

    const std::shared_ptr<VantriClient>& client() const noexcept { return client_; }

    // The wallet chosen for the active account; none before a choice for it.
    std::optional<std::string> wallet() const;
    // Counts the changes of the active account: work begun under another count is stale.
    uint64_t generation() const;

    // The portal wallet of the active account (its public key, or none): portalWallet, with the
    // choice kept, so that later calls for the same account read no account lists. Another active
    // account drops the choice and the checked profile.
    VantriPortalSession::Wallet choose(const std::optional<std::string>& active);
    // The chosen wallet with a signer over the very lists read (portalAccount).
    VantriPortalSession::PortalAccount account(const std::optional<std::string>& active);
    // ensure for an account that account() gave.
    VantriPortalSession::Result ensure(const VantriPortalSession::PortalAccount& account,
                                       const VantriPortalSession::Chosen& chosen = {});
    // The same for account(active).
    VantriPortalSession::Result ensure(const std::optional<std::string>& active,
                                       const VantriPortalSession::Chosen& chosen = {});

    // The profile an admitting check read, kept while its wallet is the chosen one, and handed over
    // once; none when none has been kept since it was taken or forgotten.
    void keepCheckedProfile(CheckedProfile checked);
    std::optional<CheckedProfile> takeCheckedProfile();
    void forgetCheckedProfile();

private:
    // The session; VantriError {0, lockedWallet} once it is gone.
    std::shared_ptr<const AuthSession> held() const;
    // Makes `active` the active account; the preference its choice starts from, and the count.
    std::optional<std::string> activate(const std::optional<std::string>& active, uint64_t& count);
    // Keeps the chosen wallet while the account it was chosen for is still the active one.
    void keep(const std::string& wallet, uint64_t count);

    std::shared_ptr<VantriClient> client_;
    std::weak_ptr<const AuthSession> session_;

    mutable std::mutex mutex_;
    bool activated_ = false;
    std::optional<std::string> active_;
    std::optional<std::string> chosen_;
    std::optional<CheckedProfile> checked_;
    uint64_t generation_ = 0;
};

} // namespace kovra
