#pragma once
// The root of every error the program throws; what() is the sentence shown to the user.
#include <stdexcept>
#include <string>

namespace kovra {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kovra
