#pragma once
// The sentence a screen shows for a failure it caught.
#include <exception>
#include <string>
#include <string_view>

#include "Base/Error.hpp"

namespace kovra {

// The failure's own sentence when it is one of ours, else `fallback` (another library's text is
// not written for the user).
inline std::string userSentence(const std::exception& error, std::string_view fallback)
{
    return dynamic_cast<const Error*>(&error) ? std::string(error.what()) : std::string(fallback);
}

inline std::string userSentence(const std::exception_ptr& error, std::string_view fallback)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return userSentence(caught, fallback);
    } catch (...) {
    }
    return std::string(fallback);
}

} // namespace kovra
