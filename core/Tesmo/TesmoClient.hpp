#pragma once
// The Tesmo release-pool programme's client on the maker's backend. It signs in through the shared
// backend sign-in and signs stakes on the Ulvar node; two providers name the accounts for each,
// with the signer that signs for them (the unlocked session). Building it sends nothing. Every
// call blocks (run it on a worker) and fails with UlvarAPIError, except the providers' and the
// signer's own errors, which pass through.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/UlvarAPIError.hpp"
#include "Network/HTTPClient.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra {

class AuthSession;
class UlvarBackendAuth;
class UlvarClient;

class TesmoClient {
public:
    struct Account {
        std::string address;
        std::shared_ptr<const AccountSigner> signer; // holds the address's key
    };
    // Gives none when no account qualifies; may throw.
    using AccountProvider = std::function<std::optional<Account>()>;

    // The chart's data object with its member names in the order the server wrote them.
    struct ChartSeries {
        std::optional<Json> data; // none when the answer's data is not an object
        std::vector<std::string> keys;
    };

    // The account TesmoData::authAccount (or stakeAccount) picks from the session's stored lists,
    // with the session that signs for it; none once the session is gone or while it does not hold
    // that account's key.
    static AccountProvider authAccountOf(std::weak_ptr<AuthSession> session);
    static AccountProvider stakeAccountOf(std::weak_ptr<AuthSession> session);

    // The bundle setting naming the programme's stake deposit wallet.
    static constexpr std::string_view stakeDepositSetting = "tesmoStakeDepositAddress";
    static std::string stakeDepositAddress();

    TesmoClient(std::string baseURL, std::shared_ptr<URLSession> session, std::shared_ptr<UlvarBackendAuth> auth,
                std::shared_ptr<UlvarClient> ulvar, AccountProvider authAccount, AccountProvider stakeAccount,
                std::string stakeDeposit = stakeDepositAddress());
    TesmoClient(const TesmoClient&) = delete;
    TesmoClient& operator=(const TesmoClient&) = delete;

    const std::string& baseURL() const noexcept { return http_.baseURL(); }
    // How long a request may go without a byte sent or received before it fails (seconds).
    void setIdleTimeout(double seconds) { http_.timeout = seconds; }
    const std::shared_ptr<UlvarBackendAuth>& auth() const noexcept { return auth_; }
    const std::shared_ptr<UlvarClient>& ulvar() const noexcept { return ulvar_; }
    // The account that signs in to the backend, and the one that signs stakes.
    std::optional<Account> authAccount() const { return authAccount_ ? authAccount_() : std::nullopt; }
    std::optional<Account> stakeAccount() const { return stakeAccount_ ? stakeAccount_() : std::nullopt; }

    // Each gives the answer's `data` (null when absent). An address goes into the path as one
    // escaped segment.
    Json phases(); // with each phase's "categories" text parsed when it holds a list or an object
    Json summary();
    Json userSummary(std::string_view address);
    Json chartData(std::string_view range);
    Json userChartData(std::string_view address, std::string_view range);
    ChartSeries chartSeries(std::string_view range, std::optional<std::string_view> address = std::nullopt);
    Json stakeHistory(int64_t page, int64_t limit);
    Json userStakeHistory(std::string_view address, int64_t page, int64_t limit);
    Json releaseHistory(int64_t page, int64_t limit, std::optional<std::string> dex = std::nullopt);
    Json userReleaseHistory(std::string_view address, int64_t page, int64_t limit,
                            std::optional<std::string> dex = std::nullopt);
    Json eligibility(std::string_view address);
    // These three carry the sign-in account's bearer token.
    Json claimHistory(int64_t page, int64_t limit);
    // Signs a transfer of `amount` whole coins (decimal text) to the stake deposit wallet with the
    // stake account and posts it, under the sign-in account's token. When the request went out
    // but no answer came, the backend may have the transfer: the error says so and carries it,
    // and is never the plain network error that would invite a second stake. With `from`, the stake
    // account must still be that address (the one the user reviewed), else nothing is signed and
    // the error has the code stakeAccountChangedCode.
    Json stake(int64_t categoryId, std::string_view amount, std::optional<std::string_view> from = std::nullopt);
    Json claimReward();

    // Forgets the sign-in account's token. Never throws.
    void clearSession();

private:
    struct Raw {
        Json data;
        Bytes raw;
    };
    Raw requestRaw(HTTPClient::Method method, std::string_view path, const HTTPQuery& query,
                   const std::optional<Json>& body, bool withToken,
                   const std::optional<UlvarAPIError::StakeMaybeReceived>& signedStake = std::nullopt);
    Json get(std::string_view path, const HTTPQuery& query = {});

    HTTPClient http_;
    std::shared_ptr<UlvarBackendAuth> auth_;
    std::shared_ptr<UlvarClient> ulvar_;
    AccountProvider authAccount_;
    AccountProvider stakeAccount_;
    std::string stakeDeposit_;
};

} // namespace kovra
