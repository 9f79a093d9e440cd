#pragma once
// What a round of pending-transfer lookups asks a node on first need and keeps for its later
// records: the value, or the error the question gave, so that each later need gets the same
// answer without asking again. A cancelled question keeps nothing. One thread at a time.
#include <exception>
#include <utility>
#include <variant>

#include "Base/CancelToken.hpp"

namespace kovra {

template <typename T>
class AskedOnce {
public:
    // The kept value, asking `ask` first when nothing is kept; a kept error is thrown again.
    template <typename Ask>
    const T& get(Ask&& ask)
    {
        if (std::holds_alternative<std::monostate>(answer_)) {
            try {
                answer_.template emplace<T>(std::forward<Ask>(ask)());
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception&) {
                answer_.template emplace<std::exception_ptr>(std::current_exception());
            }
        }
        if (const auto* error = std::get_if<std::exception_ptr>(&answer_)) std::rethrow_exception(*error);
        return std::get<T>(answer_);
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> answer_;
};

} // namespace kovra
