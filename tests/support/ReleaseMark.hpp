#pragma once
// A mark that work captures to show when it is let go. Its destruction, on whichever thread,
// queues "released" on the main thread, behind what that thread queued before and ahead of what
// it queues after: a test sees whether the work's holdings went before its result was handed on.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

namespace kovra::test {

class ReleaseMark {
public:
    using Events = std::shared_ptr<std::vector<std::string>>;

    static std::shared_ptr<ReleaseMark> in(Events events) { return std::make_shared<ReleaseMark>(std::move(events)); }

    explicit ReleaseMark(Events events) : events_(std::move(events)) {}
    ~ReleaseMark()
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [events = events_] { events->push_back("released"); }, Qt::QueuedConnection);
    }
    ReleaseMark(const ReleaseMark&) = delete;
    ReleaseMark& operator=(const ReleaseMark&) = delete;

private:
    Events events_;
};

} // namespace kovra::test
