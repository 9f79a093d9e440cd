#pragma once
// Where the portal's session tokens are kept, one per wallet: in the settings file under
// "vantri_sessions" as {wallet: {"token", "agent_name"}}, or in memory only. Wallets are address
// texts used as the caller gives them; the stores never normalise them on write. Both are safe
// from any thread: each change is one read-modify-write under the store's lock. Stored sessions
// that cannot be read are an error, never "no session", and nothing is written over them.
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
    virtual void clear(std::string_view wallet) = 0;
    // The agent name kept beside the wallet's session; a store that keeps no names has none and
    // forgets what it is given.
    virtual std::optional<std::string> agentName(std::string_view) const { return std::nullopt; }
    virtual void setAgentName(std::string_view, std::string_view) {}
};

class AppStoreVantriSessions final : public VantriSessionStore {
public:
    static constexpr std::string_view key = "vantri_sessions";

    explicit AppStoreVantriSessions(std::shared_ptr<AppStore> store);

    // The wallet looked up as given, then lower-cased; none for a missing or empty token.
    std::optional<std::string> token(std::string_view wallet) const override;
    // Keeps the entry's agent name. Throws the settings file's error; refuses to write over stored
    // sessions it cannot read.
    void setToken(std::string_view token, std::string_view wallet) override;
    // Removes the entry named exactly by the wallet and the one under the lower-cased wallet, so
    // the token that token(wallet) found is gone.
    void clear(std::string_view wallet) override;

    // Looked up exactly as given; a number reads as its text; none when absent or null.
    std::optional<std::string> agentName(std::string_view wallet) const override;
    // Keeps the token; a new entry gets an empty one.
    void setAgentName(std::string_view name, std::string_view wallet) override;

private:
    // The stored object: empty when nothing (or null) is stored. Throws VantriSessionError when the
    // value does not decode, is not JSON, or is not an object of objects.
    JsonObject read() const;
    void write(const JsonObject& sessions);

    std::shared_ptr<AppStore> store_;
    mutable std::mutex mutex_;
};

class MemoryVantriSessions final : public VantriSessionStore {
public:
    std::optional<std::string> token(std::string_view wallet) const override;
    void setToken(std::string_view token, std::string_view wallet) override;
    void clear(std::string_view wallet) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> tokens_;
};

} // namespace kovra
