#include "Base/CancelToken.hpp"

#include <atomic>

namespace kovra {

struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::weak_ptr<State>> children;

    void cancel()
    {
        std::vector<std::shared_ptr<State>> toCancel;
        {
            std::lock_guard lock(mutex);
            if (cancelled.exchange(true)) return;
            for (auto& weak : children)
                if (auto child = weak.lock()) toCancel.push_back(std::move(child));
            children.clear();
        }
        changed.notify_all();
        for (auto& child : toCancel) child->cancel();
    }
};

namespace {

thread_local std::shared_ptr<CancelToken::State> currentState;

} // namespace

// Every token descends from the process token, so the end of the process reaches every wait.
CancelToken::CancelToken() : state_(process().child().state_) {}

void CancelToken::cancel() const
{
    state_->cancel();
}

bool CancelToken::isCancelled() const noexcept
{
    return state_->cancelled.load(std::memory_order_acquire);
}

bool CancelToken::waitFor(std::chrono::nanoseconds duration) const
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, duration, [&] { return state_->cancelled.load(); });
}

CancelToken CancelToken::child() const
{
    auto state = std::make_shared<State>();
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            // Forget children that are gone, so a long-lived parent does not grow without bound.
            std::erase_if(state_->children, [](const std::weak_ptr<State>& weak) { return weak.expired(); });
            state_->children.push_back(state);
            return CancelToken(std::move(state));
        }
    }
    state->cancelled = true;
    return CancelToken(std::move(state));
}

CancelToken CancelToken::current()
{
    if (!currentState) currentState = CancelToken().state_;
    return CancelToken(currentState);
}

CancelToken CancelToken::process()
{
    // Never destroyed: threads still running while the process exits may look at it.
    static const auto* root = new std::shared_ptr<State>(std::make_shared<State>());
    return CancelToken(*root);
}

CancelScope::CancelScope(const CancelToken& token) : previous_(std::move(currentState))
{
    currentState = token.state_;
}

CancelScope::~CancelScope()
{
    currentState = std::move(previous_);
}

} // namespace kovra
