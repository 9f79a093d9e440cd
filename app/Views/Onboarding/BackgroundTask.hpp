#pragma once
// Runs blocking core work (password checks, key derivations, decoding) on the shared thread pool
// and hands its result back on the main thread. When `context` is destroyed first (the user left
// the screen), the result is dropped unseen.
#include <memory>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace kovra::BackgroundTask {

template <typename Work, typename Done>
void run(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        // The application object outlives every screen; the guard is read on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), result]() mutable {
                if (guard) done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace kovra::BackgroundTask
