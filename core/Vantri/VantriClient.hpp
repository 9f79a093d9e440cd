#pragma once
// The portal's REST client: an HTTP client on the portal origin (no default headers, 30 s idle
// timeout, the API deadline, answers of at most maximumAnswerBytes, no redirect to another
// origin), the store of session tokens, and the typed endpoints.
// Every request goes through one envelope core that signs in again once on a 401 and turns the
// whitelist refusal into the access-denied hook.
//
// Calls block; run them on worker threads. Safe from any thread: each request carries the token
// that the session store holds for the wallet it is for (the wallet of a client made by
// forWallet; the application's own client names none), read from the store as it goes out: the
// store is the one place a token is kept. A request is retried only after a sign-in of that same
// wallet, and a 401 drops the token only while it is still the one that was sent. One sign-in runs
// at a time; a request that waited for it uses the token it brought. Creating the client sends
// nothing. Reading a token throws the store's error when the stored sessions cannot be read.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Network/HTTPClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriSessionStore.hpp"

namespace kovra {

class VantriClient {
public:
    // Signs a message text; throws the signer's error.
    using Sign = std::function<std::string(const std::string& message)>;
    struct Signer {
        std::string address;
        Sign sign;
    };
    // Asked for a signer of the wallet whose request was refused (none when the request had no
    // wallet); gives none when no account can sign in. Never throws.
    using ReconnectProvider = std::function<std::optional<Signer>(const std::optional<std::string>& wallet)>;
    // Told the refused wallet (lower case; none without one). Called on the requesting thread.
    using AccessDenied = std::function<void(const std::optional<std::string>& wallet)>;

    struct PositionsPage {
        JsonArray data;
        JsonObject meta; // exactly "page", "per_page", "total", "total_pages"
    };

    static constexpr double timeoutSeconds = 30;
    static constexpr std::size_t maximumAnswerBytes = 4u << 20;
    // Why a sign-in stopped before its signature: the text was not the portal's sign-in text.
    static constexpr std::string_view unsignableMessage = "Vantri sent a sign-in message that Kovra does not sign.";
    static constexpr std::string_view signInChain = "bsc";
    // The scan stream: an idle timeout, a deadline of its own (a long scan may stream for many
    // minutes, but never for ever), and the most it reads.
    static constexpr double scanTimeoutSeconds = 600;
    static constexpr double scanDeadlineSeconds = 1800;
    static constexpr std::size_t maximumScanBytes = 64u << 20;

    // Without a session store the tokens live in memory only.
    VantriClient(std::string origin, std::shared_ptr<URLSession> session,
                 std::shared_ptr<VantriSessionStore> sessions = nullptr, ReconnectProvider reconnect = {});
    VantriClient(const VantriClient&) = delete;
    VantriClient& operator=(const VantriClient&) = delete;

    // Whom a request is for: the wallet, and the token stored for it when the request went out.
    struct Target {
        std::optional<std::string> wallet;
        std::optional<std::string> token;
    };

    const std::string& origin() const noexcept { return http_.baseURL(); }
    VantriSessionStore& sessions() const noexcept { return *sessions_; }
    const ReconnectProvider& reconnect() const noexcept { return reconnect_; }

    // The same client for the requests of one wallet (its token, its sign-in): it shares the
    // connection, the session store, the sign-in and the hook with this one.
    std::unique_ptr<VantriClient> forWallet(std::string wallet) const;
    // The wallet of a client made by forWallet; none for the application's own client.
    const std::optional<std::string>& boundWallet() const noexcept { return bound_; }
    // Whom the last request of a client made by forWallet was for (a sign-in's own requests
    // aside): after a sign-in made inside that call, the token it brought. None before the first
    // request, and always for the application's own client.
    std::optional<Target> lastSent() const;

    // The store holds a token for this client's wallet. Throws the store's error when the stored
    // sessions cannot be read.
    bool isAuthenticated() const;

    // Replaces the hook; gives an id with which only this hook can be removed.
    uint64_t setOnAccessDenied(AccessDenied hook);
    // Removes the hook only while it is still the one installed under that id.
    void removeOnAccessDenied(uint64_t id);
    // Calls the hook, when one is installed, with the refused wallet.
    void notifyAccessDenied(const std::optional<std::string>& wallet) const;

    // The sign-in: a nonce and the message to sign, the message checked and signed, the signature
    // connected on `chain`. Gives the connect answer's data (an object). A session token in it is
    // stored for the address. Only the portal's own sign-in text for this origin, the
    // address and the answer's nonce is signed (PortalSignIn); any other is refused unsigned
    // (unsignableMessage) and nothing is connected.
    JsonObject signAndConnect(const std::string& address, std::string_view chain, const Sign& sign);
    // Ends the session at the portal, then forgets the token of the wallet. Throws the store's
    // error when it cannot be changed (the token then stays).
    void logout();
    // Forgets the token of the wallet without asking the portal; throws as logout.
    void clearSession();
    // As clearSession for the wallet of a refused request (see lastSent), unless a token other
    // than the one it carried is stored by now: a sign-in made since keeps its token.
    void clearSession(const Target& refused);

    // The envelope core: the whole envelope of a successful answer (see the .cpp for the rules).
    JsonObject envelopeJSON(HTTPClient::Method method, std::string_view path, const HTTPQuery& query = {},
                            const std::optional<Json>& body = std::nullopt, bool noStore = false,
                            const std::optional<std::string>& walletHeader = std::nullopt, bool allowReconnect = true);
    // How a 2xx answer's own "ok" is read: by the portal's rule, true unless it is the boolean false;
    // or strictly, where only the boolean true succeeds (an answer that does not say so must not lead
    // to a swap).
    enum class OkRule { unlessFalse, onlyTrue };
    // The second core, below "api/v2/portal/": failures other than the whitelist refusal and the
    // transport come back as data, with "ok", "status" and (for a non-2xx status) "error".
    JsonObject portalResponse(HTTPClient::Method method, std::string_view path, const HTTPQuery& query = {},
                              const std::optional<Json>& body = std::nullopt, bool allowReconnect = true,
                              OkRule okRule = OkRule::unlessFalse);

    // The failure text of an answer object: "error"."message", "error" as a text, "message", or "".
    static std::string errorMessage(const JsonObject& response);
    // The standard reason phrase of a status, each word capitalised ("Not Found"); "" when unknown.
    static std::string statusText(int status);
    // The text as one path segment: percent-encoded UTF-8 outside encodeURIComponent's set.
    static std::string segment(std::string_view text);
    // A dollar amount as a query value: whole numbers below 10^15 in plain digits, else the
    // shortest text that reads back as the same number.
    static std::string number(double value);
    // The statuses after which a best-outcome withdrawal intent is final.
    static const std::set<std::string, std::less<>>& bestOutcomeTerminalStatuses();

    // Account, portfolio and deposits. Each gives the envelope's "data" (null when absent).
    Json profile();
    Json accessStatus();
    Json updateSettings(const JsonObject& settings);
    Json checkAgentName(const std::string& name);
    Json updateAgentName(const std::string& name);
    Json portfolioSummary(const std::optional<std::string>& liveFeeSource = std::nullopt);
    Json portfolioTransactions(const std::string& type, int64_t page);
    Json vaultConfig();
    Json intakeConfig();
    Json multiChainBalances();
    Json depositRouteQuote(double amount, const std::string& sourceChain, const std::optional<std::string>& inputToken,
                           const std::optional<std::string>& strategyName);
    Json strategyTopApr(const std::string& strategy);
    Json deposits();
    Json createDeposit(double amountUsdt, const std::string& sourceChain, const std::string& txHash,
                       const std::optional<std::string>& strategyName, const std::optional<std::string>& approvalTxHash);

    // Positions and withdrawals.
    Json positions(const std::optional<std::string>& status, int64_t page, std::optional<int64_t> perPage);
    PositionsPage positionsPage(const std::optional<std::string>& status, int64_t page, std::optional<int64_t> perPage,
                                bool noStore);
    Json positionDetail(const std::string& id, bool includeActivity, const std::optional<std::string>& liveFeeSource);
    Json positionSnapshots(const std::string& id, const std::string& period);
    Json exitPosition(const std::string& id);
    Json positionStatus(int64_t id);
    Json positionJourney(int64_t id);
    Json withdrawalAvailability();
    Json createFastWithdrawal(double targetAmountUsdt, const std::string& destinationChain,
                              const std::string& destinationToken);
    Json createBestOutcomeWithdrawal(double targetAmountUsdt, const std::string& destinationChain,
                                     const std::string& destinationToken);
    Json activeBestOutcomeIntent();
    Json bestOutcomeIntent(const std::string& id);
    Json cancelBestOutcomeIntent(const std::string& id);
    Json withdrawalBreakdown(int64_t positionId, std::optional<double> amountUsdt);
    Json pendingWithdrawals(std::optional<int64_t> positionId);

    // Asks the portal to refund a deposit without a wallet signature (see VantriPreparedActions
    // for the refund the wallet signs).
    Json refundDeposit(const std::string& id);

    // Support tickets, announcements and feedback. Ticket ids go into paths as decimal text, an
    // announcement id as one segment; bodies carry exactly the members given.
    Json supportTickets();
    Json createSupportTicket(const std::string& subject, const std::string& description, const JsonArray& attachments);
    Json supportTicket(int64_t id);
    // Without a body text only "attachments" is sent; an empty text is sent as it is.
    Json addSupportMessage(int64_t ticket, const std::optional<std::string>& body, const JsonArray& attachments);
    Json closeSupportTicket(int64_t id);
    // "note" is always sent: the text, or null.
    Json rateSupportTicket(int64_t id, int64_t rating, const std::optional<std::string>& note);
    Json supportUnreadCount();
    Json announcements();
    Json markAnnouncementRead(const std::string& id);
    Json activeFeedback();
    Json submitFeedback(const JsonObject& payload);
    // One file as multipart/form-data in the field "file", with the session token only. A 401 or
    // 403 drops the token and, when allowed, signs in once and sends once more. Gives the answer's
    // "data" (null when absent); a refusal is VantriError with the server's message or
    // "Upload failed (N)".
    Json uploadSupportAttachment(const std::string& filename, const std::string& mimeType, BytesView data,
                                 bool allowReconnect = true);

    // The explorer. A wallet travels lower-cased in "X-Wallet-Address", never in the query.
    Json explorerConfig();
    Json explorerOverview();
    Json explorerProtocolTransactions(int64_t page, int64_t perPage);
    Json explorerTransaction(const std::string& hash);
    Json explorerVaults(const std::optional<std::string>& wallet);
    // A strategy of exactly "all" is left out.
    Json explorerWalletTransactions(const std::optional<std::string>& wallet, int64_t page, int64_t perPage,
                                    const std::optional<std::string>& strategyName);
    Json explorerPositions(const std::optional<std::string>& wallet, const std::optional<std::string>& status,
                           const std::optional<std::string>& vaultId, const std::optional<std::string>& strategyName);
    Json explorerVaultNavHistory(const std::string& vaultId, const std::optional<std::string>& wallet, int64_t days);
    Json explorerPositionDetail(const std::string& id, const std::optional<std::string>& wallet);
    // An empty search text is left out.
    Json explorerPoolDiscovery(const std::optional<std::string>& mode, std::optional<int64_t> page,
                               std::optional<int64_t> perPage, const std::optional<std::string>& query,
                               const std::optional<std::string>& sortBy, const std::optional<std::string>& sortDir);
    Json explorerPoolHistory(const std::string& pool, int64_t days);

    // The impermanent-loss scan and its neighbours: plain endpoints of the web origin, without
    // the envelope, the session token or a second sign-in.
    // The stored result of an earlier scan: any JSON value, null for an empty answer.
    Json impermanentLossCache(const std::string& wallet);
    // Runs a scan and follows its event stream until the result. Lines and events are bounded
    // (VantriScanStream), the wait is bounded by an idle timeout (scanTimeout) and a deadline
    // (scanDeadline), and cancelling the calling thread's token ends it at once.
    Json impermanentLossScan(const std::string& wallet, const std::string& walletType);
    // Stores a finished scan's results; every failure is dropped.
    void saveScanResults(const std::string& wallet, const std::string& walletType, const JsonObject& results) noexcept;
    // Registers an e-mail address (trimmed) for updates; false for any failure.
    bool submitEmail(const std::string& wallet, const std::string& email) noexcept;
    // What one scan event means: the result's value, a failure, or none for any other event.
    static std::optional<Json> scanEvent(std::string_view name, std::string_view data);
    // Seconds without a byte after which the scan stream ends (scanTimeoutSeconds; tests shorten it).
    double scanTimeout = scanTimeoutSeconds;
    // Seconds after which the scan stream ends however it trickles (scanDeadlineSeconds; tests
    // shorten it).
    double scanDeadline = scanDeadlineSeconds;

    // Tells the portal this wallet is used in the desktop application, with its version. Blocks;
    // never fails: every transport, HTTP or server error is swallowed and the answer is not read.
    void platformTouch(std::string_view wallet, std::string_view appVersion) noexcept;

private:
    struct Answer {
        int status = 0;
        JsonObject object;
        std::string message;
    };

    // What the connection, the session store, the sign-in and the hook of a client and of every
    // client made from it by forWallet share.
    struct Shared {
        Shared(std::string origin, std::shared_ptr<URLSession> session, std::shared_ptr<VantriSessionStore> sessions,
               ReconnectProvider reconnect);
        HTTPClient http;
        std::shared_ptr<VantriSessionStore> sessions;
        ReconnectProvider reconnect;
        std::mutex mutex;
        AccessDenied onAccessDenied;
        uint64_t hookId = 0;
        std::mutex signInMutex;
    };

    VantriClient(std::shared_ptr<Shared> shared, std::optional<std::string> bound, double timeout, double deadline);

    Target target() const;
    // Notes the target, in a client made by forWallet, as what it sent last.
    Target sending(Target target) const;
    std::optional<std::string> tokenFor(const std::optional<std::string>& wallet) const;
    Answer exchange(HTTPClient::Method method, std::string_view path, const HTTPQuery& query,
                    const std::optional<Json>& body, const HTTPHeaderMap& headers);
    HTTPHeaderMap headers(const Target& target, bool noStore, const std::optional<std::string>& walletHeader) const;
    // After a 401: forgets the token that was sent, unless another has replaced it meanwhile.
    void dropToken(const Target& sent);
    // Then: signs the target's wallet in again (or takes the token another request's sign-in
    // brought meanwhile). The new target, or none.
    std::optional<Target> signInAgain(const Target& sent);
    // The sign-in itself; the caller holds signInMutex_.
    JsonObject signIn(const std::string& address, std::string_view chain, const Sign& sign);
    [[noreturn]] void denyAccess(const Target& target, const std::string& message);
    JsonObject envelope(const Target& target, HTTPClient::Method method, std::string_view path, const HTTPQuery& query,
                        const std::optional<Json>& body, bool noStore, const std::optional<std::string>& walletHeader,
                        bool allowReconnect);
    JsonObject portal(const Target& target, HTTPClient::Method method, std::string_view path, const HTTPQuery& query,
                      const std::optional<Json>& body, bool allowReconnect, OkRule okRule);
    Json data(HTTPClient::Method method, std::string_view path, const HTTPQuery& query = {},
              const std::optional<Json>& body = std::nullopt, bool noStore = false);
    Json explorer(std::string_view path, const HTTPQuery& query = {},
                  const std::optional<std::string>& wallet = std::nullopt);
    Json upload(const Target& target, const std::string& filename, const std::string& mimeType, BytesView data,
                bool allowReconnect);

    std::shared_ptr<Shared> shared_;
    HTTPClient& http_;
    std::shared_ptr<VantriSessionStore>& sessions_;
    ReconnectProvider& reconnect_;
    std::mutex& mutex_;
    AccessDenied& onAccessDenied_;
    uint64_t& hookId_;
    std::mutex& signInMutex_;
    const std::optional<std::string> bound_;
    mutable std::mutex sentMutex_;
    mutable std::optional<Target> sent_; // only for a bound client
};

} // namespace kovra
