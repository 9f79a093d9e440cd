#pragma once
// An in-memory keychain that lets a test see and shape every call before it is answered: note the
// thread it came on, make it slow, or fail it.
#include <functional>
#include <string_view>

#include "Storage/MemorySecretStore.hpp"

namespace kovra::test {

class ObservedSecretStore final : public SecretStore {
public:
    // Runs before each call ("read", "write", "remove", "exists"); may throw to fail it.
    std::function<void(std::string_view operation)> before;

    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override
    {
        observe("read");
        return memory_.read(service, account);
    }
    void write(std::string_view service, std::string_view account, BytesView value) override
    {
        observe("write");
        memory_.write(service, account, value);
    }
    bool remove(std::string_view service, std::string_view account) override
    {
        observe("remove");
        return memory_.remove(service, account);
    }
    bool exists(std::string_view service, std::string_view account) override
    {
        observe("exists");
        return memory_.exists(service, account);
    }

private:
    void observe(std::string_view operation) const
    {
        if (before) before(operation);
    }
    MemorySecretStore memory_;
};

} // namespace kovra::test
