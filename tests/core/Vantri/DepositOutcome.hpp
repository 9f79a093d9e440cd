#pragma once
// What a deposit step ended with, for the tests' tables: the Failure's sentence, another error's
// words, or "ok" when it returned.
#include <exception>
#include <string>

#include "Vantri/VantriDeposit.hpp"

namespace kovra::test {

template <typename F>
std::string depositOutcome(F call)
{
    try {
        call();
        return "ok";
    } catch (const VantriNewPosition::Failure& failure) {
        return failure.message();
    } catch (const std::exception& error) {
        return error.what();
    }
}

} // namespace kovra::test
