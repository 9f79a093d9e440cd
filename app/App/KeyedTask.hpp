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
        using Result = std::invoke_result_t<Work&>;
        static_assert(!std::is_void_v<Result>, "KeyedTask work gives a result");
        cancel();
        key_ = std::move(key);
        running_ = true;
        const uint64_t generation = ++state_->generation;
        CancelToken token;
        token_ = token;
        std::weak_ptr<State> state = state_;
        QPointer<QObject> owner(owner_);
        pool_->start([state, generation, token, owner, work = std::move(work), done = std::move(done),
                      failed = std::move(failed)]() mutable {
            auto result = std::make_shared<std::optional<Result>>();
            std::exception_ptr error;
            {
                CancelScope scope(token);
                try {
                    result->emplace(work());
                } catch (...) {
                    error = std::current_exception();
                }
            }
            // The application object outlives every screen; the guards are read on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state, generation, token, owner, result, error, done = std::move(done),
                 failed = std::move(failed)]() mutable {
                    auto alive = state.lock();
                    if (!alive || !owner || token.isCancelled() || alive->generation != generation) return;
                    alive->finished(generation);
                    if (*result) done(std::move(**result));
                    else if (failed) failed(error);
                },
                Qt::QueuedConnection);
        });
    }

    // Runs work whose result matters only while `owner` lives: no key, no cancellation (a password
    // check or a decoding that must finish once started). `done` gets the result on the main
    // thread, `failed` what the work threw (show it with userSentence); without `failed` a
    // failure is dropped. Neither is called once the owner has gone.
    template <typename Work, typename Done>
    static void once(QObject* owner, Work work, Done done, std::function<void(std::exception_ptr)> failed,
                     QThreadPool* pool = QThreadPool::globalInstance())
    {
        using Result = std::invoke_result_t<Work&>;
        static_assert(!std::is_void_v<Result>, "KeyedTask work gives a result");
        QPointer<QObject> guard(owner);
        pool->start([guard, work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
            auto result = std::make_shared<std::optional<Result>>();
            std::exception_ptr error;
            try {
                result->emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done), failed = std::move(failed), result, error]() mutable {
                    if (!guard) return;
                    if (*result) done(std::move(**result));
                    else if (failed) failed(error);
                },
                Qt::QueuedConnection);
        });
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
