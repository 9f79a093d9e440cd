#pragma once
// The deposit run's Store in memory, for the run's tests; its values are open to the test.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Vantri/VantriDepositRun.hpp"

namespace kovra::test {

class MemoryStore final : public VantriNewPosition::Store {
public:
    std::optional<std::string> string(std::string_view key) const override
    {
        std::lock_guard lock(mutex_);
        auto found = values.find(std::string(key));
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void setString(std::string_view key, const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        values[std::string(key)] = text;
    }
    void remove(std::string_view key) override
    {
        std::lock_guard lock(mutex_);
        values.erase(std::string(key));
    }
    std::map<std::string, std::string> values;

private:
    mutable std::mutex mutex_;
};

} // namespace kovra::test
