// The bundled fonts registered on a thread of their own (Theme::beginBase): whatever needs them
// waits until all of them are registered, so nothing is measured or drawn with a fallback. A
// program of its own: a process registers the fonts once, and the other widget tests have them
// from their start. What needs a start of its own runs in a child process of this program.
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "Kit/KitStyle.hpp"
#include "Kit/Theme.hpp"

using namespace kovra;

namespace {

constexpr int bundledFonts = 6;
const char* scenarioVariable = "KOVRA_THEME_FONTS_SCENARIO";
const char* outputVariable = "KOVRA_THEME_FONTS_OUTPUT";

int registeredFonts()
{
    int count = 0;
    for (int id = 0; id < bundledFonts; ++id)
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty()) ++count;
    return count;
}

// Text of the first screen's kinds (the application's font, a bold title, a semibold line), with
// what it was measured with written into the picture.
QImage textSample()
{
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    auto* title = new QLabel(QStringLiteral("Welcome back"));
    title->setFont(Theme::font(48, Theme::Weight::bold));
    auto* line = new QLabel(QStringLiteral("Unlock Kovra with your password · 0.5 ETH"));
    line->setFont(Theme::font(16, Theme::Weight::semibold));
    layout->addWidget(title);
    layout->addWidget(line);
    layout->addWidget(new QLabel(QStringLiteral("Forgot your password? Wallets stay on this computer.")));
    box.adjustSize();
    QImage picture = box.grab().toImage();
    const QFont font = QApplication::font();
    picture.setText(QStringLiteral("measured"),
                    QStringLiteral("%1 %2 %3 %4")
                        .arg(QFontInfo(font).family())
                        .arg(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Unlock Kovra")))
                        .arg(QFontMetricsF(title->font()).height())
                        .arg(box.width()));
    return picture;
}

// A line of the unlock screen's button text drawn into a picture, as a worker draws ahead.
QImage textPicture()
{
    QImage picture(240, 32, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Theme::background());
    QPainter painter(&picture);
    painter.setFont(Theme::font(15.5, Theme::Weight::semibold));
    painter.setPen(Theme::textPrimary());
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Unlock Kovra"));
    return picture;
}

int argcOne = 1;
char programName[] = "theme_fonts_test";
char* argvOne[] = {programName, nullptr};

// Runs one scenario of this program in a process of its own.
int runScenario(const QString& scenario, const QString& output = {})
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(scenarioVariable), scenario);
    if (!output.isEmpty()) environment.insert(QString::fromLatin1(outputVariable), output);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--gtest_filter=ThemeFontsScenario.*")});
    if (!child.waitForFinished(60000)) return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

bool inScenario(const char* name)
{
    const char* scenario = std::getenv(scenarioVariable);
    return scenario && std::string(scenario) == name;
}

} // namespace

TEST(ThemeFonts, WhatNeedsTheFontsWaitsForTheirRegistration)
{
    QApplication app(argcOne, argvOne);

    Theme::beginBase(app);
    // The palette and the style come at once: widgets made now are made with them.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::background());
    EXPECT_NE(dynamic_cast<KitStyle*>(QApplication::style()), nullptr);
    // A menu bar made meanwhile (as the start makes its menus) ends with the font of one made later.
    QMenuBar early;
    early.addMenu(QStringLiteral("Kovra"))->addAction(QStringLiteral("Lock"));

    // The first font asked for comes only once every bundled font is registered.
    QFont mono = Theme::monoFont(12, Theme::Weight::semibold);
    EXPECT_EQ(registeredFonts(), bundledFonts);
    EXPECT_EQ(QFontInfo(mono).family(), "JetBrains Mono");
    QFontInfo inter(Theme::font(13, Theme::Weight::semibold));
    EXPECT_EQ(inter.family(), "Inter");
    EXPECT_EQ(inter.weight(), QFont::DemiBold);

    Theme::finishBase(app);
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Inter");
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
    QMenuBar later;
    EXPECT_EQ(early.font(), later.font());
    EXPECT_EQ(QFontInfo(early.font()).family(), "Inter");

    // While the thread may still be preparing text, the first paint (it waits for that) draws the
    // same text, measured the same, as a start that registered the fonts on its main thread; and a
    // worker drawing text meanwhile (it waits too) draws what the main thread draws.
    QImage fromWorker;
    std::thread worker([&fromWorker] {
        Theme::awaitTextWarmUp();
        fromWorker = textPicture();
    });
    const QImage drawn = textSample();
    worker.join();
    EXPECT_TRUE(fromWorker == textPicture()) << "text drawn on a worker differs from the main thread's";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString reference = folder.filePath(QStringLiteral("reference.png"));
    ASSERT_EQ(runScenario(QStringLiteral("registered-at-once"), reference), 0);
    QImage expected(reference);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(drawn.text(QStringLiteral("measured")), expected.text(QStringLiteral("measured")));
    EXPECT_TRUE(drawn.convertToFormat(QImage::Format_ARGB32) == expected.convertToFormat(QImage::Format_ARGB32))
        << "text drawn after the start on a thread differs from text of a start without one";

    // Later calls only wait: the application's font stays as it is.
    QApplication::setFont(Theme::font(15));
    Theme::finishBase(app);
    EXPECT_EQ(QApplication::font().pixelSize(), 15);
    Theme::endBase();
}

TEST(ThemeFonts, AStartThatQuitsAtOnceEndsCleanly)
{
    // Before any paint and before the fonts are registered: the application object goes only once
    // the thread has ended, and no window is ever drawn.
    EXPECT_EQ(runScenario(QStringLiteral("quit-at-once")), 0);
}

// The toolkit ends the process with exit() when the display goes away, without returning from the
// run loop: a run whose window has painted ends with that status, not an abort over the fonts'
// thread.
TEST(ThemeFonts, AnExitAfterTheFirstPaintKeepsItsStatus)
{
    EXPECT_EQ(runScenario(QStringLiteral("exit-after-first-paint")), 7);
}

TEST(ThemeFontsScenario, RegisteredAtOnce)
{
    if (!inScenario("registered-at-once")) GTEST_SKIP() << "runs as a child of the tests above";
    QApplication app(argcOne, argvOne);
    Theme::applyBase(app);
    const char* output = std::getenv(outputVariable);
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(textSample().save(QString::fromLocal8Bit(output)));
}

TEST(ThemeFontsScenario, ExitAfterTheFirstPaint)
{
    if (!inScenario("exit-after-first-paint")) GTEST_SKIP() << "runs as a child of the tests above";
    QApplication app(argcOne, argvOne);
    Theme::beginBase(app);
    Theme::finishBase(app);
    QLabel window(QStringLiteral("Kovra"));
    window.show();
    // The paint passes the application's filters, where the fonts' first-paint gate waits.
    ASSERT_FALSE(window.grab().isNull());
    std::exit(7);
}

TEST(ThemeFontsScenario, QuitAtOnce)
{
    if (!inScenario("quit-at-once")) GTEST_SKIP() << "runs as a child of the tests above";
    QApplication app(argcOne, argvOne);
    Theme::beginBase(app);
    Theme::endBase();
    EXPECT_EQ(registeredFonts(), bundledFonts);
}
