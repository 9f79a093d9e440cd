#pragma once
// The deposit run's Store in memory, for the run's tests; its values are open to the test. And
// the run's outcome as readable text in a failed expectation.
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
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
        if (failing.contains(std::string(key))) throw std::runtime_error("No space left on device");
        values[std::string(key)] = text;
    }
    void remove(std::string_view key) override
    {
        std::lock_guard lock(mutex_);
        if (failOnRemove || failing.contains(std::string(key))) throw std::runtime_error("No space left on device");
        values.erase(std::string(key));
    }
    std::map<std::string, std::string> values;
    std::set<std::string> failing; // keys whose writes fail, as on a full disk
    bool failOnRemove = false;     // every removal fails

private:
    mutable std::mutex mutex_;
};

} // namespace kovra::test

namespace kovra::VantriNewPosition {

inline void PrintTo(const Outcome& outcome, std::ostream* out)
{
    static const char* const kinds[] = {"done", "failed", "cancelled", "pending"};
    *out << kinds[static_cast<int>(outcome.kind)] << " \"" << outcome.message << "\"";
    if (!outcome.tx.empty()) *out << " tx " << outcome.tx;
}

} // namespace kovra::VantriNewPosition
