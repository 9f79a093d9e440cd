// A widget test program ends as the application does: a picture still being drawn ahead when the
// last test ends is finished before the program's statics go. Drawn during the exit instead, it
// would use Qt's painting statics after their destruction and crash the program after its tests
// had passed (seen once under load, when a test ended with the unlock card's picture on its way).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QImage>
#include <QPainter>
#include <QProcess>

#include "Kit/PaintWorkers.hpp"
#include "QtTestApp.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

void paintSomething()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::black);
}

} // namespace

TEST(PaintWorkersAtExit, APictureOnItsWayWhenTheTestsEndIsFinishedBeforeTheExit)
{
    test::qtApp();
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=PaintWorkersAtExit.DISABLED_EndsWithAPictureOnItsWay"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(run.waitForFinished(60'000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

// Run on its own by the test above.
TEST(PaintWorkersAtExit, DISABLED_EndsWithAPictureOnItsWay)
{
    // The workers first, then Qt's painting statics (made by the first paint): at the exit those go
    // before the workers, as they do when a widget test first paints after a picture was drawn ahead.
    paintWorkers().waitForDone();
    test::qtApp();
    paintSomething();
    paintWorkers().start([] {
        std::this_thread::sleep_for(300ms);
        paintSomething();
    });
}
