#pragma once
// The user's locale for one kind of text, as the POSIX environment names it: LC_ALL, then the
// category's own variable (LC_NUMERIC, LC_TIME …), then LANG; as an ICU locale id ("de_DE" from
// "de_DE.UTF-8@euro"), and "en_US_POSIX" for the C locale or when nothing is set.
#include <string>
#include <string_view>

namespace kovra::UserLocale {

std::string fromEnvironment(std::string_view category);

} // namespace kovra::UserLocale
