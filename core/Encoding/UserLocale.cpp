/*
 * Takes the first non-empty of three environment variables and cuts off its encoding and modifier;
 * once one is set, later ones are not consulted, even if it names the C locale.
 */
#include "Encoding/UserLocale.hpp"

#include <cstdlib>

namespace kovra::UserLocale {

std::string fromEnvironment(std::string_view category)
{
    const std::string own(category);
    for (const char* name : {"LC_ALL", own.c_str(), "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
        return id;
    }
    return "en_US_POSIX";
}

} // namespace kovra::UserLocale
