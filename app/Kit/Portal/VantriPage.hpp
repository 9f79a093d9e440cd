#pragma once
// The page container of the portal screens, inside the portal backdrop: the content stacked 18
// points apart in a column at most `maxWidth` wide, placed in the middle (centered) or at the
// leading edge of the page column; the page column at most 1180 wide, 32 points in from each side
// and 48 from the bottom, in the middle of the window. It scrolls vertically, except in snapshot
// mode, where it fills the height instead (in the middle when centered, else at the top).
#include <QVBoxLayout>
#include <QWidget>

class QScrollArea;

namespace kovra {

class VantriAtmosphere;

class VantriPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double pageColumnWidth = 1180;

    VantriPage(double maxWidth, bool centered, bool snapshot = false, QWidget* parent = nullptr);

    // Where the page's content goes.
    QVBoxLayout* content() const { return content_; }
    // The column of at most maxWidth that holds the content.
    QWidget* column() const { return column_; }
    // The page column of at most 1180.
    QWidget* pageColumn() const { return pageColumn_; }
    // nullptr in snapshot mode.
    QScrollArea* scrollArea() const { return scroll_; }
    VantriAtmosphere* atmosphere() const { return atmosphere_; }

private:
    VantriAtmosphere* atmosphere_;
    QScrollArea* scroll_ = nullptr;
    QWidget* pageColumn_;
    QWidget* column_;
    QVBoxLayout* content_;
};

} // namespace kovra
