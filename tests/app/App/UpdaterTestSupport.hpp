#pragma once
// A scripted update framework for tests of the updater: it records what the updater asks of it,
// and the test plays the framework's reports through the delegate and driver it was given.
#include <optional>
#include <string>
#include <vector>

#include "App/UpdateFramework.hpp"

namespace kovra::test {

class ScriptedUpdateFramework final : public UpdateFramework {
public:
    struct Record {
        UpdateDelegate* delegate = nullptr;
        UpdateUserDriver* driver = nullptr;
        bool automaticChecks = false;
        bool automaticDownloads = false;
        int backgroundChecks = 0;
        int userChecks = 0;
        bool started = false;
    };
    // The record outlives the framework, which the updater owns.
    explicit ScriptedUpdateFramework(Record& record, std::optional<UpdateFailure> startFailure = std::nullopt)
        : record_(record), startFailure_(std::move(startFailure))
    {
    }

    void setDelegate(UpdateDelegate* delegate) override { record_.delegate = delegate; }
    void setUserDriver(UpdateUserDriver* driver) override { record_.driver = driver; }
    void setAutomaticChecks(bool on) override { record_.automaticChecks = on; }
    void setAutomaticDownloads(bool on) override { record_.automaticDownloads = on; }
    void start() override
    {
        if (startFailure_) throw *startFailure_;
        record_.started = true;
    }
    void checkInBackground() override { ++record_.backgroundChecks; }
    void checkByUser() override { ++record_.userChecks; }

private:
    Record& record_;
    std::optional<UpdateFailure> startFailure_;
};

inline UpdateItem item(const std::string& version, std::optional<std::string> notes = std::nullopt)
{
    UpdateItem i;
    i.displayVersion = version;
    i.title = "Kovra " + version;
    i.notes = std::move(notes);
    i.date = std::chrono::system_clock::time_point(std::chrono::seconds(1'760'000'000));
    return i;
}

inline UpdateFailure noUpdate() { return {std::string(updateErrorDomain), noUpdateErrorCode, "You're up to date."}; }

} // namespace kovra::test
