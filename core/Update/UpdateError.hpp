#pragma once
// A failure of the update framework, with its code; `what()` is the sentence shown to the user.
// Code 1001 is the "no update available" outcome, not a fault.
#include <string>

#include "Base/Error.hpp"

namespace kovra {

class UpdateError : public Error {
public:
    enum Code {
        feedUnreadable = 1000,
        noUpdate = 1001,
        badSettings = 1002,
        downloadFailed = 2001,
        badSignature = 3001,
        installFailed = 4001,
        alreadyInstalled = 4002,
    };
    UpdateError(Code code, const std::string& message) : Error(message), code_(code) {}
    Code code() const noexcept { return code_; }

private:
    Code code_;
};

} // namespace kovra
