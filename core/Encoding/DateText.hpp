#pragma once
// Dates written for the user in their locale: the abbreviated date and the short time, as the
// platform's medium date style and short time style have them ("Dec 1, 2026, 10:00 AM" in en_US).
#include <chrono>
#include <string>
#include <string_view>

namespace kovra::DateText {

// `locale` is an ICU/POSIX name such as "en_US" or "de_DE" (empty: the process default);
// `zone` an IANA zone such as "Europe/Berlin" (empty: the host's zone).
std::string abbreviated(std::chrono::system_clock::time_point time, std::string_view locale = {},
                        std::string_view zone = {});

} // namespace kovra::DateText
