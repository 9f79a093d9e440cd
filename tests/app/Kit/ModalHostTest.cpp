// In-window modals: stacking, dismissal, the lock, and where a modal is placed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"
#include "EventuallyTrue.hpp"

using namespace kovra;

namespace {

// A window of 1000 by 700 with a presenter 200 wide on the left and an area filling the other 800.
// The positions expected in the tests follow from these numbers. The window owns the widgets the
// raw pointers name, so they go with it after each test.
class Modals : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        // Without animation a modal is in its final state as soon as the call returns, and most
        // tests check right after it. The setting is shared by the whole program, so it is set
        // again for every test.
        Motion::setAnimated(false);
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        presenter = new QWidget(window.get());
        presenter->setFixedWidth(200);
        area = new QWidget(window.get());
        row->addWidget(presenter);
        row->addWidget(area, 1);
        // The host is a child of the window but not part of the row layout, so it can lie over
        // both the presenter and the area.
        host = new ModalHost(window.get());
        window->show();
        window->activateWindow();
        // Escape reaches the modal through the window's shortcuts, which need an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 30'000));
    }

    // A sheet whose content is a fixed-size label with this text.
    AppSheet* sheet(const QString& text, QSize size = {300, 200}, const QString& id = AppSheet::defaultId())
    {
        return new AppSheet(
            presenter,
            [text, size]() -> QWidget* {
                auto* label = new QLabel;
                label->setTextFormat(Qt::PlainText);
                label->setText(text);
                // A fixed size gives the frame a known size to be checked against.
                label->setFixedSize(size);
                return label;
            },
            id);
    }
    QString shownText() const
    {
        // qobject_cast gives null both when no modal is shown and when the content is not a label,
        // and the text is then empty.
        auto* label = qobject_cast<QLabel*>(host->topContent());
        return label ? label->text() : QString();
    }
    // Call this only while a modal is shown, since the content is dereferenced without a check.
    QWidget* shownFrame() const { return host->topContent()->parentWidget(); }

    std::unique_ptr<QWidget> window;
    QWidget* presenter = nullptr;
    QWidget* area = nullptr;
    ModalHost* host = nullptr;
};

} // namespace

TEST_F(Modals, OnlyTheLatestModalShowsAndDismissingItShowsTheOther)
{
    auto* first = sheet("first");
    auto* second = sheet("second");
    first->setPresented(true);
    second->setPresented(true);
    EXPECT_EQ(host->count(), 2);
    EXPECT_EQ(shownText(), "second");
    second->setPresented(false);
    EXPECT_EQ(shownText(), "first");
    EXPECT_TRUE(shownFrame()->isVisible());
    first->dismiss();
    EXPECT_FALSE(host->isShowingModal());
    // With the last modal gone the host hides as well, so it no longer covers the window.
    EXPECT_FALSE(host->isVisible());
}

TEST_F(Modals, BackdropClickAndEscapeCloseUnlessLocked)
{
    auto* modal = sheet("dialog");
    modal->setPresented(true);
    ModalHost::setLocked(host->topContent(), true);
    // The frame is 300 by 200 in the middle of the window and starts at (350, 250), so a click at
    // (5, 5) lands on the backdrop.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(host->topContent(), Qt::Key_Escape);
    EXPECT_TRUE(modal->isPresented());

    // The content's own close action ignores the lock.
    ModalHost::dismissFrom(host->topContent());
    EXPECT_FALSE(modal->isPresented());

    modal->setPresented(true);
    EXPECT_FALSE(host->isTopLocked()); // fresh content starts unlocked
    QTest::keyClick(host->topContent(), Qt::Key_Escape);
    EXPECT_FALSE(modal->isPresented());

    modal->setPresented(true);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(modal->isPresented());
}

TEST_F(Modals, TheBackdropTakesEveryClickOutsideTheModal)
{
    int clicks = 0;
    auto* behind = new QPushButton("behind", area);
    behind->setGeometry(10, 10, 80, 30);
    behind->show();
    QObject::connect(behind, &QPushButton::clicked, [&] { ++clicks; });
    auto* modal = sheet("dialog");
    modal->setPresented(true);
    // The lock keeps the click from closing the modal, so the checks below show that the click was
    // swallowed and had no other effect.
    ModalHost::setLocked(host->topContent(), true);
    auto at = behind->mapTo(window.get(), QPoint(20, 10));
    // QTest sends a click straight to the widget it is given. Clicking `behind` itself would
    // bypass the host, so the target is looked up with childAt, as a real click would find it, and
    // the point is translated into that widget.
    QTest::mouseClick(window->childAt(at), Qt::LeftButton, {}, window->childAt(at)->mapFrom(window.get(), at));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(modal->isPresented());
}

TEST_F(Modals, DismissFromOutsideAnyModalDoesNothing)
{
    auto* modal = sheet("dialog");
    modal->setPresented(true);
    // The presenter opened the modal but does not lie inside it, so it cannot close it this way. A
    // null widget is accepted too.
    ModalHost::dismissFrom(presenter);
    ModalHost::dismissFrom(nullptr);
    EXPECT_TRUE(modal->isPresented());
}

TEST_F(Modals, AModalBelowTheTopIgnoresItsCloseActionUntilShown)
{
    auto* under = sheet("under");
    under->setPresented(true);
    // Taken while this modal is on top, because topContent() will name the other one after the
    // next line.
    QPointer<QWidget> underContent = host->topContent();
    sheet("over")->setPresented(true);
    ModalHost::dismissFrom(underContent);
    EXPECT_TRUE(under->isPresented());
}

TEST_F(Modals, PlacedInTheMiddleOfTheAreaOrOfTheWindow)
{
    auto* modal = sheet("dialog", {300, 200});
    modal->setPresented(true);
    // No area: the whole window.
    EXPECT_EQ(host->modalRect(), QRect(0, 0, 1000, 700));
    EXPECT_EQ(shownFrame()->geometry(), QRect(500 - 150, 350 - 100, 300, 200));
    EXPECT_EQ(host->maximumModalHeight(), 700 - Theme::ipx(48));

    // The area is set while the modal is shown, and the modal must move at once: the middle goes
    // from 500 to 200 + 800 / 2 = 600.
    host->setArea(area);
    EXPECT_EQ(host->modalRect(), QRect(200, 0, 800, 700));
    EXPECT_EQ(shownFrame()->geometry(), QRect(600 - 150, 350 - 100, 300, 200));
    EXPECT_EQ(shownFrame()->size(), QSize(300, 200));
}

TEST_F(Modals, HeightIsLimitedButNeverBelow200)
{
    host->setArea(area);
    auto* tall = sheet("tall", {300, 1000});
    tall->setPresented(true);
    EXPECT_EQ(shownFrame()->height(), 700 - Theme::ipx(48));

    // Leaves too little room for the usual margin: unscaled, 220 - 48 is 172, so the floor of 200
    // applies instead.
    window->resize(1000, 220);
    QApplication::processEvents();
    EXPECT_EQ(host->modalRect().height(), 220);
    EXPECT_EQ(host->maximumModalHeight(), Theme::ipx(200));
    EXPECT_EQ(shownFrame()->height(), Theme::ipx(200));
}

TEST_F(Modals, APresenterThatGoesAwayTakesItsModalWithIt)
{
    auto* other = new QWidget(window.get());
    auto* modal = new AppSheet(other, [] { return new QLabel("x"); });
    modal->setPresented(true);
    EXPECT_TRUE(host->isShowingModal());
    // Only the host is asked after this, since the sheet belonged to the deleted presenter.
    delete other;
    EXPECT_FALSE(host->isShowingModal());
}

TEST_F(Modals, ANewIdGivesFreshContent)
{
    int built = 0;
    auto* modal = new AppSheet(presenter, [&] {
        ++built;
        return new QLabel("x");
    });
    modal->setPresented(true);
    // A different id on a presented sheet runs the builder again at once. Setting the same id a
    // second time keeps the content, so whatever was entered in it stays.
    modal->setId("other");
    EXPECT_EQ(built, 2);
    EXPECT_EQ(host->topId(), "other");
    modal->setId("other");
    EXPECT_EQ(built, 2);
}

TEST_F(Modals, PresentingWithoutAHostDoesNothing)
{
    QWidget lonely;
    auto* modal = new AppSheet(&lonely, [] { return new QLabel("x"); });
    modal->setPresented(true);
    // The request is dropped, not kept waiting: the sheet does not count as presented when no host
    // can show it.
    EXPECT_FALSE(modal->isPresented());
}

TEST_F(Modals, AnimatedModalsSettleShownAndThenHidden)
{
    Motion::setAnimated(true);
    auto* modal = sheet("dialog");
    modal->setPresented(true);
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(test::eventually([&] { return shownFrame()->size() == QSize(300, 200); }));
    modal->dismiss();
    // The modal stops counting as shown immediately, while the host stays visible until the
    // closing animation ends. That is why the next check waits.
    EXPECT_FALSE(host->isShowingModal());
    EXPECT_TRUE(test::eventually([&] { return !host->isVisible(); }));
    Motion::setAnimated(false);
}

TEST_F(Modals, AModalWhoseContentChangesSizeIsLaidOutAgain)
{
    // Content laid out from what it holds, as a dialog is: a step with less to say is smaller.
    QLabel* inner = nullptr;
    // The builder hands out its inner label through the captured reference, so the test can resize
    // it later as a dialog changing steps would.
    auto* modal = new AppSheet(presenter, [&inner]() -> QWidget* {
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        // Without margins the content is exactly as large as the label, and so is the frame.
        stack->setContentsMargins(0, 0, 0, 0);
        inner = new QLabel("step", content);
        inner->setFixedSize(300, 200);
        stack->addWidget(inner);
        return content;
    });
    modal->setPresented(true);
    ASSERT_EQ(shownFrame()->size(), QSize(300, 200));
    inner->setFixedSize(260, 150);
    // A change of size reaches the host through posted layout events, so the new size is waited
    // for.
    EXPECT_TRUE(test::eventually([&] { return shownFrame()->size() == QSize(260, 150); }));
    EXPECT_EQ(shownFrame()->geometry().center(), host->modalRect().center());
}

// A shown modal holds the keyboard: its first field (or primary button) takes it, Tab never leaves
// it for anything behind, typing never reaches what is behind, and the keyboard goes back where it
// was when the last modal closes.
TEST_F(Modals, TheShownModalHoldsTheKeyboard)
{
    auto* behind = new QLineEdit(presenter);
    behind->show();
    behind->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), behind);

    QLineEdit* inside = nullptr;
    auto* form = new AppSheet(presenter, [&inside]() -> QWidget* {
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        // Cancel comes before the field, so the focus check below fails if the modal simply takes
        // its first focusable widget.
        stack->addWidget(new Button(QStringLiteral("Cancel"), Button::Kind::secondary));
        inside = new QLineEdit;
        stack->addWidget(inside);
        stack->addWidget(new Button(QStringLiteral("Confirm"), Button::Kind::primary));
        return content;
    });
    form->setPresented(true);
    EXPECT_EQ(QApplication::focusWidget(), inside) << "the first field";
    // The form has three widgets that could take the keyboard, so six Tabs are enough to run past
    // the last one and show that focus wraps round inside the modal.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(shownFrame()->isAncestorOf(QApplication::focusWidget())) << "Tab " << i;
    }
    behind->setFocus(); // a widget behind asking for the keyboard does not get it
    EXPECT_TRUE(shownFrame()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    EXPECT_EQ(behind->text(), "");

    // A modal without a field: its primary button takes the keyboard, and Return presses it.
    int confirmed = 0;
    auto* alert = new AppSheet(presenter, [&confirmed]() -> QWidget* {
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->addWidget(new QLabel(QStringLiteral("Incorrect password.")));
        auto* ok = new Button(QStringLiteral("OK"), Button::Kind::primary);
        QObject::connect(ok, &QAbstractButton::clicked, [&confirmed] { ++confirmed; });
        stack->addWidget(ok);
        return content;
    }, QStringLiteral("alert"));
    alert->setPresented(true);
    // The cast is null if the keyboard is on anything but a Button, and the assertion then ends
    // the test before the pointer is used.
    auto* ok = qobject_cast<Button*>(QApplication::focusWidget());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "OK");
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(confirmed, 1);

    // Modals close in reverse order here, and each step must hand the keyboard back one level:
    // first to the form, then to the field behind it.
    alert->setPresented(false);
    EXPECT_TRUE(shownFrame()->isAncestorOf(QApplication::focusWidget())) << "back in the modal under it";
    form->setPresented(false);
    EXPECT_EQ(QApplication::focusWidget(), behind) << "back where it was before the first modal";
}
