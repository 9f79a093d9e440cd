#pragma once
// The one way a screen runs blocking core work (network, keychain, key derivations): on a bounded
// thread pool, under a CancelToken, with the result handed to the main thread only while its key
// is still the current one and its owner lives. A newer run() cancels the older work and drops its
// result, so an answer for a previous wallet, network or query never reaches the screen.
//
// A KeyedTask belongs to one owner (a screen's model) and is used on the main thread only.
// Destroying it cancels the work under way; the work itself ends on the pool, unseen.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "Base/CancelToken.hpp"

namespace kovra {

class KeyedTask {
public:
    // `pool` must outlive the task's work; the application's bounded pool by default.
    explicit KeyedTask(QObject* owner, QThreadPool* pool = QThreadPool::globalInstance())
        : owner_(owner), pool_(pool), state_(std::make_shared<State>())
    {
    }
    ~KeyedTask() { cancel(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Starts `work` for the key on the pool, cancelling and dropping what ran before. `done` gets
    // the result on the main thread, `failed` what the work threw (nothing is called for work
    // that was cancelled, replaced, or outlived its owner).
    template <typename Work, typename Done>
    void run(QString key, Work work, Done done, std::function<void(std::exception_ptr)> failed = {})
    {
        cancel();
        key_ = std::move(key);
        running_ = true;
        const uint64_t generation = ++state_->generation;
        CancelToken token;
        token_ = token;
        std::weak_ptr<State> state = state_;
        QPointer<QObject> owner(owner_);
        auto current = [state, generation, token, owner] {
            auto alive = state.lock();
            if (!alive || !owner || token.isCancelled() || alive->generation != generation) return false;
            alive->finished(generation);
            return true;
        };
        start(pool_, token, std::move(work), std::move(current), std::move(done), std::move(failed));
    }

    // Runs work whose result matters only while `owner` lives: no key, no cancellation (a password
    // check or a decoding that must finish once started). `done` gets the result on the main
    // thread, `failed` what the work threw (show it with userSentence); without `failed` a
    // failure is dropped. Neither is called once the owner has gone.
    template <typename Work, typename Done>
    static void once(QObject* owner, Work work, Done done, std::function<void(std::exception_ptr)> failed,
                     QThreadPool* pool = QThreadPool::globalInstance())
    {
        QPointer<QObject> guard(owner);
        start(pool, CancelToken(), std::move(work), [guard] { return !guard.isNull(); }, std::move(done),
              std::move(failed));
    }
    template <typename Work, typename Done>
    static void once(QObject* owner, Work work, Done done, QThreadPool* pool = QThreadPool::globalInstance())
    {
        once(owner, std::move(work), std::move(done), {}, pool);
    }

    // Cancels the work under way; its result is dropped.
    void cancel()
    {
        token_.cancel();
        ++state_->generation;
        running_ = false;
    }

    // The key of the last run(), and whether its work has not delivered yet.
    const QString& key() const { return key_; }
    bool isRunning() const { return running_ && state_->running(); }

private:
    // Runs `work` on the pool under `token` and lets go of it; then, on the main thread and while
    // `wanted()` says so, `done` gets its result or `failed` what it threw.
    template <typename Work, typename Wanted, typename Done>
    static void start(QThreadPool* pool, CancelToken token, Work work, Wanted wanted, Done done,
                      std::function<void(std::exception_ptr)> failed)
    {
        using Result = std::invoke_result_t<Work&>;
        static_assert(!std::is_void_v<Result>, "KeyedTask work gives a result");
        pool->start([token, work = std::optional<Work>(std::move(work)), wanted = std::move(wanted),
                     done = std::move(done), failed = std::move(failed)]() mutable {
            auto result = std::make_shared<std::optional<Result>>();
            std::exception_ptr error;
            {
                CancelScope scope(token);
                try {
                    result->emplace((*work)());
                } catch (...) {
                    error = std::current_exception();
                }
            }
            // What the work holds (a key, a phrase) goes now, before its result is handed on, not
            // whenever the pool lets go of this closure.
            work.reset();
            // The application object outlives every screen; `wanted` is asked on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [result, error, wanted = std::move(wanted), done = std::move(done),
                 failed = std::move(failed)]() mutable {
                    if (!wanted()) return;
                    if (*result) done(std::move(**result));
                    else if (failed) failed(error);
                },
                Qt::QueuedConnection);
        });
    }

    struct State {
        std::atomic<uint64_t> generation{0};
        std::atomic<uint64_t> delivered{0};
        void finished(uint64_t which) { delivered = which; }
        bool running() const { return delivered != generation; }
    };

    QObject* owner_;
    QThreadPool* pool_;
    std::shared_ptr<State> state_;
    CancelToken token_;
    QString key_;
    bool running_ = false;
};

} // namespace kovra
