// A layout that a render fills anew: the old widgets leave the window at once and are deleted
// later, also when one of them sent the click that asked for the render.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

// Checks how clearLayout empties a layout: the widgets it held are hidden and without a parent as
// soon as it returns, and destroyed only when their deferred deletes are delivered. The first test
// runs this over several layout shapes; the second clears a column from inside the click of a
// button that stands in it. Both call this helper to deliver the deletes at a chosen moment, which
// lets them look at the widgets before and after.
void runDeferredDeletes()
{
    // A null receiver stands for every object, narrowed here to deferred deletes. processEvents
    // would not do: it leaves deletes posted outside an event loop waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ClearLayout, WidgetsLeaveAtOnceAndAreDeletedOnTheNextTurn)
{
    test::qtApp();
    struct Case {
        const char* name;
        // Builds the shape inside the given owner and returns the layout to clear, which need not
        // be the owner's own: the third case returns an inner one.
        std::function<QLayout*(QWidget*)> make;
    };
    const Case cases[] = {
        {"column with a stretch and spacing", [](QWidget* owner) {
             auto* column = new QVBoxLayout(owner);
             column->addWidget(new QLabel(QStringLiteral("one")));
             column->addSpacing(12);
             column->addWidget(new QLabel(QStringLiteral("two")));
             column->addStretch(1);
             return static_cast<QLayout*>(column);
         }},
        {"grid", [](QWidget* owner) {
             auto* grid = new QGridLayout(owner);
             for (int i = 0; i < 4; ++i) grid->addWidget(new QLabel(QString::number(i)), i / 2, i % 2);
             return static_cast<QLayout*>(grid);
         }},
        {"a layout inside another widget's", [](QWidget* owner) {
             auto* outer = new QVBoxLayout(owner);
             auto* inner = new QVBoxLayout;
             outer->addLayout(inner);
             inner->addWidget(new QLabel(QStringLiteral("row")), 0, Qt::AlignRight);
             return static_cast<QLayout*>(inner);
         }},
        {"layouts nested in the cleared one", [](QWidget* owner) {
             // A header row: titles in a column beside a badge, all inside the cleared column.
             auto* column = new QVBoxLayout(owner);
             auto* top = new QHBoxLayout;
             auto* titles = new QVBoxLayout;
             titles->addWidget(new QLabel(QStringLiteral("subject")));
             titles->addWidget(new QLabel(QStringLiteral("times")));
             top->addLayout(titles, 1);
             top->addWidget(new QLabel(QStringLiteral("NEW")));
             column->addLayout(top);
             column->addWidget(new QLabel(QStringLiteral("closed line")));
             return static_cast<QLayout*>(column);
         }},
        {"empty", [](QWidget* owner) { return static_cast<QLayout*>(new QVBoxLayout(owner)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        QLayout* layout = c.make(&owner);
        owner.show();
        // A QPointer turns null when its widget is destroyed, so one list can show first that the
        // widgets survive the clearing and later that they are gone. It is filled before
        // clearLayout, since findChildren no longer reaches them afterwards.
        QList<QPointer<QWidget>> old;
        for (QWidget* child : owner.findChildren<QWidget*>()) old.append(child);
        clearLayout(layout);
        EXPECT_EQ(layout->count(), 0);
        EXPECT_TRUE(owner.findChildren<QWidget*>().isEmpty());
        for (const auto& widget : old) {
            // A widget destroyed too early has to stop the test here, before the next two lines
            // dereference it.
            ASSERT_TRUE(widget);
            EXPECT_TRUE(widget->isHidden());
            EXPECT_EQ(widget->parentWidget(), nullptr);
        }
        runDeferredDeletes();
        for (const auto& widget : old) EXPECT_FALSE(widget);
        // The layout takes new widgets as before.
        layout->addWidget(new QLabel(QStringLiteral("new")));
        EXPECT_EQ(layout->count(), 1);
        EXPECT_EQ(owner.findChildren<QLabel*>().size(), 1);
    }
}

TEST(ClearLayout, TheButtonSendingTheClickMayBeCleared)
{
    test::qtApp();
    QWidget owner;
    auto* column = new QVBoxLayout(&owner);
    int renders = 0;
    // Captures itself by reference because the button it makes calls it again. On a click,
    // clearLayout therefore runs inside the handler of the button it removes.
    std::function<void()> render = [&] {
        ++renders;
        clearLayout(column);
        auto* button = new QPushButton(QStringLiteral("Again"));
        QObject::connect(button, &QPushButton::clicked, &owner, [&] { render(); });
        column->addWidget(button);
    };
    render();
    owner.show();
    for (int i = 0; i < 3; ++i) {
        auto* button = owner.findChild<QPushButton*>();
        ASSERT_TRUE(button);
        QPointer<QPushButton> sender(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(sender); // still there while its click ends
        EXPECT_EQ(owner.findChildren<QPushButton*>().size(), 1);
        runDeferredDeletes();
        EXPECT_FALSE(sender);
    }
    // One render from the direct call and one for each click: 1 + 3 = 4.
    EXPECT_EQ(renders, 4);
}
