#pragma once
// Where the portal's session tokens are kept, one per wallet, and the only place they are kept:
// the portal client reads the token of a request's wallet here each time. In the settings file
// under "vantri_sessions" as {wallet: {"token", "agent_name"}}, or in memory only. A wallet is
// found in any letter case (WalletAddress::same: a checksummed and a lower-case address are one
// wallet); a new entry is written under the wallet as the caller gives it, and an entry's name is
// never rewritten. Both are safe from any thread: each change is one read-modify-write under the
// store's lock (for the settings file, one lock shared by every instance, so that two over the
// same file never lose each other's change). Stored sessions that cannot be read are an error, never "no session", and nothing
// is written over them.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class AppStore;

// The session store's one error: its stored sessions cannot be read. what() is the user's sentence.
class VantriSessionError : public Error {
public:
    static constexpr std::string_view unreadable =
        "Kovra cannot read its saved Vantri portal sessions. Try again, or check the settings file.";

    VantriSessionError() : Error(std::string(unreadable)) {}
};

class VantriSessionStore {
public:
    virtual ~VantriSessionStore() = default;
    // Each throws VantriSessionError when the stored sessions cannot be read.
    virtual std::optional<std::string> token(std::string_view wallet) const = 0;
    virtual void setToken(std::string_view token, std::string_view wallet) = 0;
    // Forgets the wallet's session.
    virtual void clear(std::string_view wallet) = 0;
    // Forgets the wallet's token only while it is this one: a token a newer sign-in stored stays.
    virtual void clearToken(std::string_view wallet, std::string_view token) = 0;
    // The agent name kept beside the wallet's session; a store that keeps no names has none and
    // forgets what it is given.
    virtual std::optional<std::string> agentName(std::string_view) const { return std::nullopt; }
    virtual void setAgentName(std::string_view, std::string_view) {}
};

class AppStoreVantriSessions final : public VantriSessionStore {
public:
    static constexpr std::string_view key = "vantri_sessions";

    explicit AppStoreVantriSessions(std::shared_ptr<AppStore> store);

    // The wallet's entries are the one named exactly as given, then the others of the same wallet
    // in stored order (two an earlier version may have written).
    // The first non-empty token among them; none without one.
    std::optional<std::string> token(std::string_view wallet) const override;
    // Into the wallet's first entry, keeping its agent name; a new entry when it has none. Throws
    // the settings file's error; refuses to write over stored sessions it cannot read.
    void setToken(std::string_view token, std::string_view wallet) override;
    // Removes every entry of the wallet, so that no token of it is left.
    void clear(std::string_view wallet) override;
    // Removes the token from each entry of the wallet that holds it, keeping an agent name.
    void clearToken(std::string_view wallet, std::string_view token) override;

    // The first agent name among the wallet's entries; a number reads as its text; none when
    // absent or null.
    std::optional<std::string> agentName(std::string_view wallet) const override;
    // Into the wallet's first entry, keeping its token; a new entry gets an empty one.
    void setAgentName(std::string_view name, std::string_view wallet) override;

private:
    // The stored object: empty when nothing (or null) is stored. Throws VantriSessionError when the
    // value does not decode, is not JSON, or is not an object of objects.
    JsonObject read() const;
    void write(const JsonObject& sessions);

    std::shared_ptr<AppStore> store_;
};

class MemoryVantriSessions final : public VantriSessionStore {
public:
    // An empty token is kept and returned as it is.
    std::optional<std::string> token(std::string_view wallet) const override;
    void setToken(std::string_view token, std::string_view wallet) override;
    void clear(std::string_view wallet) override;
    void clearToken(std::string_view wallet, std::string_view token) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> tokens_; // WalletAddress::comparable → token
};

} // namespace kovra
