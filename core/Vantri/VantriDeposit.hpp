#pragma once
// The deposit engine's error and the withdrawal flows' one: a single complete sentence for the
// user, what() and message() alike. The two namespaces get distinct types of one shape, so a flow
// that catches its own never swallows the other's.
#include <string>

#include "Base/Error.hpp"

namespace kovra {

template <typename Tag>
class SentenceFailure : public Error {
public:
    explicit SentenceFailure(std::string message) : Error(message), message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    bool operator==(const SentenceFailure& other) const { return message_ == other.message_; }

private:
    std::string message_;
};

namespace VantriDeposit {
struct FailureTag;
// Thrown by the withdrawal flows and the portal welcome and withdrawal screens.
using Failure = SentenceFailure<FailureTag>;
} // namespace VantriDeposit

namespace VantriNewPosition {
struct FailureTag;
// Thrown by every step of a deposit run.
using Failure = SentenceFailure<FailureTag>;
} // namespace VantriNewPosition

} // namespace kovra
