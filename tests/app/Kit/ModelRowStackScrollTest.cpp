// A row stack in a scrolling page: a row changed far from view keeps its widget and shows its
// record once it comes near, takes the focus, is handed out, or an assistive technology listens;
// Tab and Shift+Tab still walk every row in order, each showing its present record.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "ActiveWindow.hpp"
#include "EventuallyTrue.hpp"
#include "Kit/KeyedRowsModel.hpp"
#include "Kit/ModelRowStack.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

constexpr int rowCount = 60;

// A page of `rowCount` button rows, ten of them in view; each row's text is its key and record.
struct ScrollingList {
    KeyedRowsModel model;
    QScrollArea window;
    ModelRowStack* stack = nullptr;
    std::vector<QPointer<QPushButton>> made; // each row's widget as first made
    int updates = 0;

    ScrollingList()
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        stack = new ModelRowStack(
            model,
            [this](const QModelIndex& index, QWidget* owner) {
                auto* row = new QPushButton(text(index.row()), owner);
                row->setFixedHeight(30);
                return row;
            },
            [this](QWidget* row, const QModelIndex& index) {
                ++updates;
                static_cast<QPushButton*>(row)->setText(text(index.row()));
                return true;
            },
            0, page);
        column->addWidget(stack);
        window.setWidgetResizable(true);
        window.setWidget(page);
        window.resize(300, 300);
        set("old");
        for (int i = 0; i < rowCount; ++i) made.emplace_back(static_cast<QPushButton*>(stack->rowWidget(i)));
        window.show();
        QCoreApplication::processEvents();
    }
    QString text(int row) const { return model.key(row) + "=" + QString::fromStdString(*model.value(row).string()); }
    void set(const std::string& value)
    {
        std::vector<KeyedRowsModel::Row> rows;
        for (int i = 0; i < rowCount; ++i) rows.push_back({QStringLiteral("r%1").arg(i), Json(value)});
        model.setRows(std::move(rows));
    }
    // The text a row's first widget shows now, without asking the stack for the row.
    QString shows(int row) const { return made[static_cast<std::size_t>(row)] ? made[static_cast<std::size_t>(row)]->text() : QString(); }
};

} // namespace

TEST(ModelRowStackScrolling, ARowChangedFarFromViewShowsItsRecordWhenItComesNear)
{
    test::qtApp();
    ScrollingList list;
    list.set("new");
    // Those in view and a page around them show the new record; the rest wait, few updated.
    EXPECT_EQ(list.shows(0), "r0=new");
    EXPECT_EQ(list.shows(15), "r15=new");
    EXPECT_EQ(list.shows(rowCount - 1), "r59=old");
    EXPECT_LT(list.updates, rowCount / 2);

    list.window.verticalScrollBar()->setValue(list.window.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(list.shows(rowCount - 1), "r59=new");
    EXPECT_EQ(list.shows(45), "r45=new");
    // Updated in place: the widgets are the ones first made.
    for (int i = 0; i < rowCount; ++i) EXPECT_EQ(list.stack->rowWidget(i), list.made[static_cast<std::size_t>(i)].data()) << i;

    // Handed out, a waiting row shows its present record.
    list.set("third");
    EXPECT_EQ(list.shows(2), "r2=new");
    EXPECT_EQ(static_cast<QPushButton*>(list.stack->rowWidget(2))->text(), "r2=third");
    EXPECT_EQ(list.shows(2), "r2=third");
}

TEST(ModelRowStackScrolling, TabAndShiftTabWalkEveryRowInOrderShowingItsRecord)
{
    test::qtApp();
    ScrollingList list;
    ASSERT_NO_FATAL_FAILURE(test::showActive(list.window));
    list.made[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::eventually([&] { return list.made[0]->hasFocus(); }));
    list.set("new");
    for (int i = 1; i < rowCount; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list.made[static_cast<std::size_t>(i)].data()) << i;
        EXPECT_EQ(list.shows(i), QStringLiteral("r%1=new").arg(i));
        // The page scrolled to the focused row.
        EXPECT_FALSE(list.made[static_cast<std::size_t>(i)]->visibleRegion().isEmpty()) << i;
    }
    list.set("back");
    for (int i = rowCount - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), list.made[static_cast<std::size_t>(i)].data()) << i;
        EXPECT_EQ(list.shows(i), QStringLiteral("r%1=back").arg(i));
    }
}

TEST(ModelRowStackScrolling, AnAssistiveTechnologyReadsEveryRowsPresentRecord)
{
    test::qtApp();
    ScrollingList list;
    list.set("new");
    ASSERT_EQ(list.shows(rowCount - 1), "r59=old");
    // A screen reader that starts now reads rows out of view as they are.
    struct Listening {
        Listening() { QAccessible::setActive(true); }
        ~Listening() { QAccessible::setActive(false); }
    } listening;
    EXPECT_EQ(list.shows(rowCount - 1), "r59=new");
    list.set("read");
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list.made[rowCount - 1].data());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), "r59=read");
}

// Removing the row with the focus while rows far from view wait: the focus moves to a row that is
// still there, and the stack looks only through the rows it keeps.
TEST(ModelRowStackScrolling, TheFocusedRowCanBeRemovedWhileOthersWait)
{
    test::qtApp();
    ScrollingList list;
    ASSERT_NO_FATAL_FAILURE(test::showActive(list.window));
    list.made[3]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::eventually([&] { return list.made[3]->hasFocus(); }));
    list.set("new");
    ASSERT_EQ(list.shows(rowCount - 1), "r59=old");

    std::vector<KeyedRowsModel::Row> rows;
    for (int i = 0; i < rowCount; ++i)
        if (i < 2 || i > 4) rows.push_back({QStringLiteral("r%1").arg(i), Json(std::string("after"))});
    list.model.setRows(std::move(rows));
    QCoreApplication::processEvents();
    ASSERT_EQ(list.stack->count(), rowCount - 3);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, list.made[3].data());
    // The row that took the focus shows its present record.
    int row = -1;
    for (int i = 0; i < list.stack->count(); ++i)
        if (list.stack->rowWidget(i) == focused) row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(static_cast<QPushButton*>(focused)->text(), list.text(row));
}
