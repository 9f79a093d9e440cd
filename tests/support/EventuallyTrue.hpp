#pragma once
// Waits in a test for what the event loop brings about (a listener's answer, another process's
// trace), with a deadline generous enough for a slow machine.
#include <QTest>

namespace kovra::test {

template <typename Condition>
bool eventually(Condition condition, int deadlineMs = 20000)
{
    return QTest::qWaitFor(condition, deadlineMs);
}

} // namespace kovra::test
