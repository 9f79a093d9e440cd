// The explorer's transaction table offscreen: Tab enters it and leaves it, the arrows move between
// its cells, Return on a link cell or a click on the link's text opens that row's link (and
// nothing else does), and a screen reader reads it as a table of the rows' texts under their
// headings.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "QtTestApp.hpp"
#include "Views/Explorer/ExplorerKit.hpp"
#include "Views/Explorer/TransactionList.hpp"

using namespace kovra;

namespace {

ExplorerTexts::Row row(const char* action, const char* linkLabel, const char* link)
{
    ExplorerTexts::Row out;
    out.action = QString::fromUtf8(action);
    out.pool = QStringLiteral("ETH/USDC");
    out.network = QStringLiteral("Ethereum");
    out.dex = QStringLiteral("Uniswap V3");
    out.status = QStringLiteral("Confirmed");
    out.statusColor = 0x34C759;
    out.date = QStringLiteral("Dec 1, 2026, 10:00");
    out.linkLabel = QString::fromUtf8(linkLabel);
    out.link = QString::fromUtf8(link);
    return out;
}

struct Page {
    QApplication& app = test::qtApp();
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    TransactionList* list;
    std::vector<QString> opened;

    Page()
    {
        ExplorerTexts::Table table;
        table.page = 1;
        table.totalPages = 2;
        table.rows = {row("Deposit", "\u2014", ""), row("Withdraw", "0x1a2b\u20260001", "https://etherscan.io/tx/0x01"),
                      row("<b>Rebalance</b>", "0x3c4d\u20260002", "https://bscscan.com/tx/0x02")};
        list = new TransactionList(table, [](int64_t) {}, [this](const QString& link) { opened.push_back(link); }, &window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(list);
        window.resize(1100, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }
    TransactionTable* table() const { return list->table(); }
};

} // namespace

TEST(TransactionTable, TheKeyboardReachesEveryLinkAndOpensIt)
{
    Page page;
    ASSERT_TRUE(page.table());
    QTest::keyClick(page.before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page.table());
    EXPECT_EQ(page.table()->currentIndex().row(), 0);

    // Return on a cell without a link, or on a link cell without a link, opens nothing.
    QTest::keyClick(page.table(), Qt::Key_Return);
    for (int step = 0; step < 6; ++step) QTest::keyClick(page.table(), Qt::Key_Right);
    EXPECT_EQ(page.table()->currentIndex().column(), 6);
    QTest::keyClick(page.table(), Qt::Key_Return);
    EXPECT_TRUE(page.opened.empty());

    QTest::keyClick(page.table(), Qt::Key_Down);
    QTest::keyClick(page.table(), Qt::Key_Return);
    QTest::keyClick(page.table(), Qt::Key_Down);
    QTest::keyClick(page.table(), Qt::Key_Enter);
    EXPECT_EQ(page.opened, (std::vector<QString>{"https://etherscan.io/tx/0x01", "https://bscscan.com/tx/0x02"}));

    // Tab leaves the table for the pager rather than walking its cells.
    QTest::keyClick(page.table(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), page.table());
    EXPECT_TRUE(page.list->pager()->isAncestorOf(QApplication::focusWidget()));
}

TEST(TransactionTable, AClickOnALinksTextOpensThatRowsLink)
{
    Page page;
    QWidget* viewport = page.table()->viewport();
    EXPECT_TRUE(page.table()->linkRect(0).isEmpty());
    const QRect link = page.table()->linkRect(2);
    ASSERT_FALSE(link.isEmpty());
    // Beside the text, in the same cell, and on another cell of the row: nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(link.right() + 12, link.center().y()));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, page.table()->visualRect(page.table()->model()->index(2, 0)).center());
    EXPECT_TRUE(page.opened.empty());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, link.center());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, page.table()->linkRect(1).topLeft() + QPoint(1, 1));
    EXPECT_EQ(page.opened, (std::vector<QString>{"https://bscscan.com/tx/0x02", "https://etherscan.io/tx/0x01"}));
}

TEST(TransactionTable, AScreenReaderReadsTheCellsUnderTheirHeadings)
{
    Page page;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(page.table());
    ASSERT_TRUE(table && table->tableInterface());
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->tableInterface()->rowCount(), 3);
    EXPECT_EQ(table->tableInterface()->columnCount(), 7);
    struct Case {
        int row, column;
        QString text, heading;
    } cases[] = {
        {0, 0, "Deposit", "Action"},
        {2, 0, "<b>Rebalance</b>", "Action"},
        {1, 4, "Confirmed", "Status"},
        {0, 6, "\u2014", "TX Link"},
        {1, 6, "0x1a2b\u20260001 \u2197", "TX Link"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(c.row, c.column);
        ASSERT_TRUE(cell) << c.row << "," << c.column;
        EXPECT_EQ(cell->text(QAccessible::Name), c.text) << c.row << "," << c.column;
        const auto headers = cell->tableCellInterface()->columnHeaderCells();
        ASSERT_EQ(headers.size(), 1) << c.row << "," << c.column;
        EXPECT_EQ(headers.front()->text(QAccessible::Name), c.heading) << c.row << "," << c.column;
    }
    // The link cell says where it goes.
    EXPECT_EQ(page.table()->model()->index(1, 6).data(Qt::ToolTipRole).toString(), "<qt>https://etherscan.io/tx/0x01</qt>");
}
