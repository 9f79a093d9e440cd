#pragma once
// Lines the core has for the application's log (a library that cannot be opened, a node's answer
// that was set aside). The core keeps no log file: the application sets where the lines go; until
// then they go to standard error. Safe from any thread. Never pass a secret.
#include <functional>
#include <string_view>

namespace kovra::DiagnosticLog {

using Sink = std::function<void(std::string_view line)>;

// Sends every later line to the sink (none: dropped); gives the one it replaces.
Sink setSink(Sink sink);

void info(std::string_view line) noexcept;

} // namespace kovra::DiagnosticLog
