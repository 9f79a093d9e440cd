/*
 * Runs the status loop of a submitted swap on the global thread pool and brings each state back to
 * the main thread. The worker never touches the model: it posts the state to the application
 * object, and the posted call checks a QPointer before it writes state_ and emits changed().
 * stop() and the destructor cancel the token whose copy the worker holds.
 */
#include "Views/Swap/SwapPollerModel.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "Views/Swap/SwapHost.hpp"

namespace kovra {

SwapPollerModel::SwapPollerModel(SwapHost& host, QObject* parent) : QObject(parent), host_(host) {}

SwapPollerModel::~SwapPollerModel() { stop(); }

void SwapPollerModel::stop() { token_.cancel(); }

void SwapPollerModel::start(const SwapSubmitted& swap)
{
    if (started_) return;
    started_ = true;
    // Nothing to follow: polling_ stays false, state_ keeps its defaults and no changed() is
    // emitted.
    if (SwapStatusPoller::loopFor(swap) == SwapStatusPoller::Loop::none) return;
    polling_ = true;
    QPointer<SwapPollerModel> self(this);
    // Applied on the main thread, only while this model lives.
    auto deliver = [self](const SwapPollState& state, bool ended) {
        // The application is the receiver because the model may be deleted while the worker runs.
        // Calls are handled in posting order, so the ended one comes last.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, state, ended] {
                if (!self) return;
                self->state_ = state;
                if (ended) self->polling_ = false;
                emit self->changed();
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start(
        [swap, sources = host_.statusSources(), clock = &host_.pollClock(), token = token_, deliver]() mutable {
            CancelScope scope(token);
            SwapPollState last;
            SwapStatusPoller::follow(swap, sources, *clock, [&](const SwapPollState& state) {
                last = state;
                deliver(state, false);
            });
            // Sends the last state again with the end mark, since delivery overwrites state_ as a
            // whole.
            deliver(last, true);
        });
}

} // namespace kovra
