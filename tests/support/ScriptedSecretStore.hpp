#pragma once
// A secret store whose answers a test scripts call by call: a value, "not found", an error, or a
// locked item. Unscripted calls fall through to an in-memory store, and every call is recorded.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Storage/MemorySecretStore.hpp"

namespace kovra::test {

class ScriptedSecretStore final : public SecretStore {
public:
    enum class Answer { normal, notFound, error, locked };

    struct Call {
        std::string operation; // "read", "write", "remove", "exists"
        std::string service;
        std::string account;   // "*" for a read of any account
    };

    // Queues the answer of the next call of that operation ("read", "write", "remove").
    void script(const std::string& operation, Answer answer) { scripts_[operation].push_back(answer); }
    // Every call of the operation fails from now on (a keychain that refuses writes, …).
    void always(const std::string& operation, Answer answer) { always_[operation] = answer; }

    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override
    {
        record("read", service, account ? std::string(*account) : "*");
        switch (next("read")) {
        case Answer::notFound: return std::nullopt;
        case Answer::error: throw KeychainError(KeychainError::ioError, "scripted");
        case Answer::locked: throw KeychainError(KeychainError::interactionNotAllowed, "scripted");
        case Answer::normal: break;
        }
        return memory.read(service, account);
    }
    void write(std::string_view service, std::string_view account, BytesView value) override
    {
        record("write", service, std::string(account));
        fail(next("write"));
        memory.write(service, account, value);
    }
    bool remove(std::string_view service, std::string_view account) override
    {
        record("remove", service, std::string(account));
        Answer answer = next("remove");
        if (answer == Answer::notFound) return false;
        fail(answer);
        return memory.remove(service, account);
    }
    bool exists(std::string_view service, std::string_view account) override
    {
        record("exists", service, std::string(account));
        return memory.exists(service, account);
    }

    std::size_t count(const std::string& operation) const
    {
        std::size_t n = 0;
        for (const auto& call : calls)
            if (call.operation == operation) ++n;
        return n;
    }

    MemorySecretStore memory;
    std::vector<Call> calls;
    // Runs at the start of every call, with the operation's name (what happens meanwhile).
    std::function<void(std::string_view operation)> before;

private:
    void record(const char* operation, std::string_view service, std::string account)
    {
        calls.push_back({operation, std::string(service), std::move(account)});
        if (before) before(operation);
    }
    Answer next(const std::string& operation)
    {
        if (auto it = always_.find(operation); it != always_.end()) return it->second;
        auto& queue = scripts_[operation];
        if (queue.empty()) return Answer::normal;
        Answer answer = queue.front();
        queue.pop_front();
        return answer;
    }
    static void fail(Answer answer)
    {
        if (answer == Answer::error) throw KeychainError(KeychainError::ioError, "scripted");
        if (answer == Answer::locked) throw KeychainError(KeychainError::interactionNotAllowed, "scripted");
    }

    std::map<std::string, std::deque<Answer>> scripts_;
    std::map<std::string, Answer> always_;
};

} // namespace kovra::test
