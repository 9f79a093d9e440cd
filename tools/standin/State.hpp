#pragma once
// The stand-in's memory, shared by every route table: the seed it started from, the portal's
// nonces, sessions, allow-list and profiles, the reports it received, the local chains and the
// faults a control route asked for. Lifetimes run on the injected clock, so tests move time by
// hand. Safe from any thread: one mutex guards everything and is never held across a request to
// a chain.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "PortalBook.hpp"
#include "PortalDesk.hpp"
#include "Seed.hpp"

namespace kovra::standin {

// A seeded chain as it runs: where its node listens and where its tokens were deployed.
struct LocalChain {
    struct Token {
        SeedToken seed;
        std::string address; // EIP-55
    };
    uint64_t chainId = 0;
    std::string rpc;
    SeedNative native;
    std::vector<Token> tokens;
    std::optional<SeedPyrin> pyrin; // the Pyrin contracts deployed here (the Ulvar chain)
    std::string snapshot; // the node's snapshot id right after the chain was prepared
    bool unlisted = false; // as the seed says: no service routes it, the settings point nowhere at it
};

// The local Solana chain as it runs: its node and its snapshot.
struct LocalSolanaChain {
    std::string rpc;
    std::string snapshot;
};

class State {
public:
    static constexpr std::chrono::minutes nonceLifetime{5};
    static constexpr std::chrono::hours sessionLifetime{24};

    struct Nonce {
        std::string nonce;
        std::string wallet; // lower case
        std::string message;
        Clock::WallTime expires;
    };
    struct Fault {
        std::string service; // empty: any service
        std::string method;
        std::string path;
        int remaining = 1;
        int status = 500;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0};
        // The route answers as usual (what it records stays recorded), then the connection drops
        // after the head: the caller's request arrived, its answer never does.
        bool hangUp = false;
    };

    // The clock must outlive the state.
    State(Seed seed, const Clock& clock);
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const Clock& clock() const noexcept { return clock_; }
    // The clock's time moved on by every advance(): what nonce and session lifetimes run on.
    Clock::WallTime now() const;
    // Moves the stand-in's time forward (a control route; tests and people try expiry with it).
    void advance(std::chrono::seconds step);
    const Seed& seed() const noexcept { return seed_; }

    // Portal sign-in. The message names the wallet, the host and the nonce; a nonce is good for
    // one attempt within nonceLifetime.
    Nonce issueNonce(const std::string& wallet, const std::string& host);
    // Removes the nonce and gives it when it was issued and has not expired.
    std::optional<Nonce> takeNonce(const std::string& nonce);
    std::string openSession(const std::string& wallet);
    // The wallet (lower case) of a live session.
    std::optional<std::string> sessionWallet(const std::string& token) const;
    void closeSession(const std::string& token);
    // Ends every session, or those of one wallet. Gives how many ended.
    int expireSessions(const std::optional<std::string>& wallet);

    bool isAllowed(const std::string& wallet) const;
    void setAllowed(const std::string& wallet, bool allowed);
    // The wallet's profile: the seeded one, or a fresh one without agent name.
    Json profile(const std::string& wallet) const;
    // Sets the given members ("agent_name"; "settings" replaces "settings_json" whole); gives the result.
    Json updateProfile(const std::string& wallet, const JsonObject& changes);

    // Each wallet's holdings at the portal.
    PortalBook& book() noexcept { return book_; }
    // Tickets, announcements read, feedback, scans, e-mails and refunds at the portal.
    PortalDesk& desk() noexcept { return desk_; }
    // An ISO-8601 UTC time text ("2026-10-02T09:14:00Z").
    static std::string isoTime(Clock::WallTime time);

    void recordTouch(Json report);
    JsonArray touches() const;
    // What the deposit routes received, in order: {"route", "wallet", "query", "body"}.
    void recordDepositRequest(Json request);
    JsonArray depositRequests() const;
    // What the maker backend's posts left behind, by book ("tesmo.stakes", "swap.debridge" …), in
    // order; a book nobody wrote to is empty.
    void record(const std::string& book, Json entry);
    JsonArray records(const std::string& book) const;

    void addChain(LocalChain chain);
    std::optional<LocalChain> chain(uint64_t chainId) const;
    std::vector<LocalChain> chains() const;
    void setSolana(LocalSolanaChain chain);
    std::optional<LocalSolanaChain> solana() const;
    // The chain id the bundle settings give the Ulvar network (0 until set).
    void setUlvarChainId(uint64_t chainId);
    uint64_t ulvarChainId() const;
    std::optional<double> price(std::string_view symbol) const;

    // Where each service is reached ("http://127.0.0.1:PORT"), for answers that link to another
    // service (token images); empty for a service that is not served.
    void setOrigin(const std::string& service, std::string origin);
    std::string origin(const std::string& service) const;

    void addFault(Fault fault);
    // Uses up one answer of the first fault that matches the request.
    std::optional<Fault> takeFault(const std::string& service, const std::string& method, const std::string& path);

    // Back to the seed: sessions, nonces, reports and faults dropped, allow-list and profiles as
    // seeded. The chains are reverted by their owner (LocalChains::revert).
    void reset();

private:
    void applySeed();

    const Seed seed_;
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::chrono::seconds offset_{0};
    std::map<std::string, Nonce> nonces_;
    struct Session {
        std::string wallet;
        Clock::WallTime expires;
    };
    std::map<std::string, Session> sessions_;
    std::set<std::string> allowed_;
    std::map<std::string, Json> profiles_;
    JsonArray touches_;
    JsonArray depositRequests_;
    std::map<std::string, JsonArray> records_;
    std::map<uint64_t, LocalChain> chains_;
    std::optional<LocalSolanaChain> solana_;
    uint64_t ulvarChainId_ = 0;
    std::map<std::string, std::string> origins_;
    std::vector<Fault> faults_;
    PortalBook book_{seed_.portal.portfolios, [this] { return now(); }};
    PortalDesk desk_{seed_.portalServices};
};

} // namespace kovra::standin
