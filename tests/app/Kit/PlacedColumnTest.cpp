// A placed column stacks its widgets as a box layout would, and a change touches only the widgets it
// moves: a widget added at the end, one that grows, one that goes, and a column given less height
// than it asks for, which squeezes nothing.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include "Kit/PlacedColumn.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

// A row of a fixed natural height that counts the moves and resizes reaching it.
class Block : public QWidget {
public:
    explicit Block(int height, QWidget* parent = nullptr) : QWidget(parent), height_(height) {}
    void setNaturalHeight(int height)
    {
        height_ = height;
        updateGeometry();
    }
    QSize sizeHint() const override { return {120, height_}; }
    int touched = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) ++touched;
        return QWidget::event(event);
    }

private:
    int height_;
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct Shown {
    QWidget window;
    PlacedColumn* column = new PlacedColumn(10, &window);
    std::vector<Block*> blocks;
    int spacing = Theme::ipx(10);

    explicit Shown(const std::vector<int>& heights)
    {
        test::qtApp();
        for (int height : heights) add(height);
        window.resize(400, 300);
        column->setGeometry(0, 0, 400, column->sizeHint().height());
        window.show();
        settle();
        for (Block* block : blocks) block->touched = 0;
    }
    Block* add(int height)
    {
        blocks.push_back(new Block(height, column));
        column->append(blocks.back());
        return blocks.back();
    }
    std::vector<int> tops() const
    {
        std::vector<int> out;
        for (Block* block : blocks) out.push_back(block->isVisible() ? block->y() : -1);
        return out;
    }
};

} // namespace

TEST(PlacedColumn, StacksItsWidgetsAtTheirHeightsAndFullWidth)
{
    Shown shown({30, 50, 20});
    const int s = shown.spacing;
    EXPECT_EQ(shown.tops(), (std::vector<int>{0, 30 + s, 80 + 2 * s}));
    for (Block* block : shown.blocks) EXPECT_EQ(block->width(), 400);
    EXPECT_EQ(shown.blocks[1]->height(), 50);
    EXPECT_EQ(shown.column->sizeHint(), QSize(120, 100 + 2 * s));
    EXPECT_EQ(shown.column->minimumSizeHint().height(), 100 + 2 * s);
}

// Adding, growing and removing touch only the rows at or below the change; a column given less
// height than it asks for (its page catching up a moment later) keeps every row as it stands.
TEST(PlacedColumn, AChangeTouchesOnlyTheRowsItMoves)
{
    Shown shown({30, 50, 20});
    const int s = shown.spacing;
    Block* added = shown.add(40);
    settle();
    EXPECT_EQ(shown.tops(), (std::vector<int>{0, 30 + s, 80 + 2 * s, 100 + 3 * s}));
    EXPECT_EQ(added->height(), 40);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(shown.blocks[i]->touched, 0) << i;

    shown.blocks[1]->setNaturalHeight(70);
    settle();
    EXPECT_EQ(shown.tops(), (std::vector<int>{0, 30 + s, 100 + 2 * s, 120 + 3 * s}));
    EXPECT_EQ(shown.blocks[0]->touched, 0);
    EXPECT_EQ(shown.column->sizeHint().height(), 160 + 3 * s);

    for (Block* block : shown.blocks) block->touched = 0;
    shown.column->resize(400, 50);
    settle();
    shown.column->resize(400, 400);
    settle();
    for (std::size_t i = 0; i < shown.blocks.size(); ++i) EXPECT_EQ(shown.blocks[i]->touched, 0) << i;

    shown.blocks[2]->hide();
    settle();
    EXPECT_EQ(shown.tops(), (std::vector<int>{0, 30 + s, -1, 100 + 2 * s}));
    delete shown.blocks[1];
    shown.blocks.erase(shown.blocks.begin() + 1);
    settle();
    EXPECT_EQ(shown.tops(), (std::vector<int>{0, -1, 30 + s}));
    EXPECT_EQ(shown.column->count(), 3);
}

// Inside a box layout that gives it less height than it asks for, then its full height: the
// layout's squeeze stops at the column.
TEST(PlacedColumn, ALayoutSqueezingItLeavesItsRowsAlone)
{
    test::qtApp();
    QWidget window;
    auto* stack = new QVBoxLayout(&window);
    // The window may be smaller than its content, as a scrolled page is a moment before it grows.
    stack->setSizeConstraint(QLayout::SetNoConstraint);
    auto* column = new PlacedColumn(10, &window);
    std::vector<Block*> blocks;
    for (int i = 0; i < 5; ++i) {
        blocks.push_back(new Block(60, column));
        column->append(blocks.back());
    }
    stack->addWidget(column);
    window.resize(400, 600);
    window.show();
    settle();
    for (Block* block : blocks) block->touched = 0;
    window.resize(400, 120);
    settle();
    window.resize(400, 600);
    settle();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->touched, 0) << i;
        EXPECT_EQ(blocks[i]->height(), 60) << i;
    }
}
