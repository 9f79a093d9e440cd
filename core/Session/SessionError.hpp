#pragma once
// A session operation refused to protect stored data; what() is the sentence shown to the user.
#include <string>
#include <string_view>

#include "Base/Error.hpp"

namespace kovra {

class SessionError : public Error {
public:
    static constexpr std::string_view walletExists =
        "A wallet is already stored on this device. Unlock it, or reset it from the unlock screen, "
        "before creating or importing another.";

    explicit SessionError(std::string_view message) : Error(std::string(message)) {}
};

} // namespace kovra
