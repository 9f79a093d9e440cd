#pragma once
// One Kovra process per data folder. The process that takes the lock on "native.lock" becomes the
// application; a later one hands its whole argument vector to it and exits. The hand-over goes
// through a local socket named after the data folder ("com.vantri.kovra-desktop.second-instance."
// + 12 hex digits of SHA-256 of the folder's path) in the user's runtime folder, so processes with
// different data folders never see each other, and only the same user can send.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

#include "App/Timers.hpp"

class QObject;

namespace kovra::SingleInstance {

// True when this process now holds the lock (kept until the process ends). A lock file that cannot
// be opened gives false and a line on stderr.
bool acquire();

// The request name of the current data folder; computed afresh on each use.
std::string notificationName();

// Where the running instance listens: in $XDG_RUNTIME_DIR, else in "kovra-<uid>" of $TMPDIR (or
// /tmp), which must be a folder of this user with no access for others; none when it is not.
std::optional<std::filesystem::path> socketPath();

// Sends the argument vector to the running instance, giving up after `limit` when it does not take
// it; failures are silent.
void forward(const std::vector<std::string>& argv, std::chrono::milliseconds limit = std::chrono::seconds(2));

// Receives forwarded argument vectors for the rest of the process's life; the handler runs on
// the main thread. The listener belongs to `owner`; `timers` drop senders that stall.
void listen(QObject* owner, std::function<void(const std::vector<std::string>&)> handler,
            TimerSource& timers = TimerSource::main());

// Tests simulate a request from another user by making the listener believe it runs as `user`.
void setListeningUserForTesting(std::optional<uid_t> user);

// Whether an argument vector asks for a headless background run (an element equal to the flag).
bool isBackgroundRun(const std::vector<std::string>& argv);

} // namespace kovra::SingleInstance
