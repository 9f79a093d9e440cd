/*
 * Remembers which wallet was chosen for the active account and guards that choice, the checked
 * profile and a change counter with one mutex. A choice runs in three steps: activate records the
 * account and returns the count, the session is read without the mutex, and keep stores the result
 * only if the count still matches. The session is held weakly and locked for each call, so it can
 * end while this object lives on.
 */
#include "Vantri/VantriPortal.hpp"

#include "Accounts/WalletAddress.hpp"
#include "Session/AuthSession.hpp"
#include "Vantri/VantriError.hpp"

namespace kovra {

VantriPortal::VantriPortal(std::shared_ptr<VantriClient> client, std::weak_ptr<const AuthSession> session)
    : client_(std::move(client)), session_(std::move(session))
{
}

std::shared_ptr<const AuthSession> VantriPortal::held() const
{
    auto session = session_.lock();
    if (!session) throw VantriError(0, std::nullopt, std::string(VantriPortalSession::lockedWallet));
    return session;
}

std::optional<std::string> VantriPortal::wallet() const
{
    std::lock_guard lock(mutex_);
    return chosen_;
}

uint64_t VantriPortal::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

std::optional<std::string> VantriPortal::activate(const std::optional<std::string>& active, uint64_t& count)
{
    std::lock_guard lock(mutex_);
    // activated_ tells a first call without an account from a repeated one, since active_ starts
    // out empty as well. Presence is compared first, so both addresses exist when they are read.
    // Activating A, A, then B gives counts 1, 1 and 2.
    const bool same = activated_ && active.has_value() == active_.has_value() &&
                      (!active || WalletAddress::same(*active, *active_));
    if (!same) {
        activated_ = true;
        active_ = active;
        chosen_.reset();
        checked_.reset();
        ++generation_;
    }
    count = generation_;
    return chosen_ ? chosen_ : active;
}

void VantriPortal::keep(const std::string& wallet, uint64_t count)
{
    std::lock_guard lock(mutex_);
    // A choice begun for A at count 1 is dropped here if B has since raised the count to 2.
    if (count == generation_) chosen_ = wallet;
}

VantriPortalSession::Wallet VantriPortal::choose(const std::optional<std::string>& active)
{
    auto session = held();
    uint64_t count = 0;
    const auto preferred = activate(active, count);
    {
        // The mutex was released after activate, so another thread may have switched accounts;
        // hence the count is compared again. A session that is not unlocked goes on to
        // portalWallet even when a choice exists.
        std::lock_guard lock(mutex_);
        // Chosen already for this account: the lock state alone is asked.
        if (chosen_ && count == generation_ && session->state() == AuthSession::State::unlocked)
            return {*chosen_};
    }
    auto picked = VantriPortalSession::portalWallet(*session, preferred);
    // The caller still gets the picked wallet when keep discards it as stale.
    keep(picked.address, count);
    return picked;
}

VantriPortalSession::PortalAccount VantriPortal::account(const std::optional<std::string>& active)
{
    auto session = held();
    uint64_t count = 0;
    // The lists are read for the signer in any case; a choice kept is preferred in them.
    auto picked = VantriPortalSession::portalAccount(*session, activate(active, count));
    keep(picked.wallet.address, count);
    return picked;
}

VantriPortalSession::Result VantriPortal::ensure(const VantriPortalSession::PortalAccount& account,
                                                 const VantriPortalSession::Chosen& chosen)
{
    // Hands over the locked pointer directly instead of through held(), so a session that is gone
    // arrives as null.
    return VantriPortalSession::ensure(*client_, session_.lock(), account, chosen);
}

VantriPortalSession::Result VantriPortal::ensure(const std::optional<std::string>& active,
                                                 const VantriPortalSession::Chosen& chosen)
{
    return ensure(account(active), chosen);
}

std::optional<VantriPortal::CheckedProfile> VantriPortal::takeCheckedProfile()
{
    std::lock_guard lock(mutex_);
    // Reading and clearing under one lock means that of two concurrent callers only one gets the
    // profile.
    return std::exchange(checked_, std::nullopt);
}

// Needs a choice made earlier by choose or account; without one the profile is silently dropped. A
// newer profile replaces the one kept.
void VantriPortal::keepCheckedProfile(CheckedProfile checked)
{
    std::lock_guard lock(mutex_);
    // A profile of a wallet chosen for an account no longer active is never handed over.
    if (!chosen_ || !WalletAddress::same(*chosen_, checked.wallet)) return;
    checked_ = std::move(checked);
}

void VantriPortal::forgetCheckedProfile()
{
    std::lock_guard lock(mutex_);
    checked_.reset();
}

} // namespace kovra
