#pragma once
// Trimming of blanks as the earlier platform's "whitespaces" set defines them: the tab and every
// Unicode space separator (U+0020, U+00A0, U+1680, U+2000–U+200A, U+202F, U+205F, U+3000).
// Line breaks are not blanks and stay.
#include <string_view>

namespace kovra::Blanks {

std::string_view trim(std::string_view text) noexcept;
// The text without its leading blanks only.
std::string_view trimStart(std::string_view text) noexcept;

} // namespace kovra::Blanks
