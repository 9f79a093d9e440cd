#pragma once
// The swap engine's one error: a sentence for the user.
#include <string>

#include "Base/Error.hpp"

namespace kovra {

class SwapError : public Error {
public:
    explicit SwapError(std::string message) : Error(std::move(message)) {}
};

} // namespace kovra
