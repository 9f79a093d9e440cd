#pragma once
// The peer-to-peer market's API client: the two-step sign-in (fetch the challenge, which the
// connection page shows, then sign it), the reads, and the four signed actions, each an EIP-712
// signature over a server nonce and a deadline. Signatures go through an AccountSigner, which lends
// the account's key for each signature alone. The session lives in memory only, behind a mutex:
// every process starts signed out. Every call blocks (run it on a worker) and fails with P2PError,
// except the errors of EIP712, Secp256k1 and P2PMath, which pass through.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Network/HTTPClient.hpp"
#include "P2P/P2PError.hpp"
#include "P2P/P2PMath.hpp"
#include "Signing/EIP712.hpp"

namespace kovra {

class AccountSigner;

class P2PClient {
public:
    struct Session {
        std::string address; // lower case: the signer's own address
        std::string token;
        int64_t expiresAt = 0; // Unix seconds
        bool operator==(const Session&) const = default;
    };

    // A sign-in challenge that passed the checks: the market's own domain on the Ulvar chain, and
    // no action struct among its types, so that signing it can only sign in.
    struct Challenge {
        std::string address; // the account it was asked for, lower case
        EIP712 typedData;
        std::string primaryType;
        Json message;
        Json nonce; // sent back exactly as received
    };

    struct Leg {
        std::string orderUuid;
        std::string amountUlvar; // decimal text, at most 12 fraction digits
        std::string priceUsd;    // decimal text, at most 6 fraction digits
        bool operator==(const Leg&) const = default;
    };

    // A payment as the market created it, with the ceiling that the buyer signed for it.
    struct CreatedPayment {
        Json payment;            // the answer's data
        std::string maxGrossWei; // decimal text
    };

    static constexpr std::string_view basePath = "api/v2/tesmo-p2p";
    static constexpr std::string_view domainName = "Ulvar Release Pool P2P";
    static constexpr int64_t actionLifetime = 300;  // seconds, orders, cancels and claims
    static constexpr int64_t paymentLifetime = 600; // seconds

    // The domain of every signed action and of the sign-in: name, version "1", the bundle's
    // Ulvar chain id; no verifying contract, no salt.
    static JsonObject domain();
    // The struct types of an action's primary type (CreatePayment holds Leg too); empty for any
    // other name.
    static const EIP712::Types& types(std::string_view primaryType);

    // The clock must outlive the client.
    P2PClient(std::string baseURL, std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    P2PClient(const P2PClient&) = delete;
    P2PClient& operator=(const P2PClient&) = delete;

    const std::string& baseURL() const noexcept { return http_.baseURL(); }

    // The stored session, dropped first once its expiry has come.
    std::optional<Session> session();
    void logout();

    Json config();
    Json orderBook(std::string_view sort, int64_t limit);
    Json trades(int64_t limit);

    // Sign-in, step one: the challenge for this address, checked. "Unexpected sign-in challenge."
    // for one of another shape, domain or purpose.
    Challenge challenge(std::string_view address);
    // Step two: signs the challenge with the key of its address, verifies and stores the session.
    // "Sign-in was not accepted." unless the answer holds a token, a future expiry, and names the
    // signer (when it names an address at all).
    Session signIn(const Challenge& challenge, const AccountSigner& signer);
    // Both steps for the address.
    Session login(const AccountSigner& signer, std::string_view address);

    Json position();
    Json myActivity(int64_t limit);
    Json payment(std::string_view paymentUuid);
    Json claimHistory(int64_t limit);

    // The signed actions, with the key of the signed-in address.
    Json createOrder(const AccountSigner& signer, int64_t sellerSummaryId, std::string_view amountUlvar,
                     std::string_view priceUsd, int64_t expiresAt, std::string_view termsVersion);
    Json cancelOrder(const AccountSigner& signer, std::string_view orderUuid);
    CreatedPayment createPayment(const AccountSigner& signer, const std::vector<Leg>& legs, std::string_view termsVersion,
                                 int commissionBps, P2PMath::FeePayer feePayer, std::string_view tolkUsdRate);
    Json submitPayment(std::string_view paymentUuid, std::string_view txHash);
    Json claimPoolCredits(const AccountSigner& signer, std::string_view rail);
    // A signer that would not sign now for the account refuses the sign-in and the signed actions
    // before any request (and refuses a signature it is asked for later): the session's sentence
    // under "LOCKED" while it is locked, else NO_KEY with these sentences.
    static constexpr std::string_view noKeyForAccount = "No private key for this account.";
    static constexpr std::string_view noKeySignedIn = "No private key for the signed-in account.";

    // The decimal text scaled by 10^decimals, as decimal text; BAD_AMOUNT "\"x\" has more than n
    // decimals." when it is not a decimal of at most that many fraction digits.
    static std::string units(std::string_view text, int decimals);

private:
    Json request(HTTPClient::Method method, std::string_view path, const HTTPQuery& query,
                 const std::optional<Json>& body, bool auth);
    Session signedIn();
    // The live session, whose address the signer must sign for.
    Session signingSession(const AccountSigner& signer);
    std::string actionNonce(std::string_view purpose);
    int64_t deadline(int64_t lifetime) const;

    HTTPClient http_;
    const Clock& clock_;
    std::mutex sessionMutex_;
    std::optional<Session> stored_;
};

} // namespace kovra
