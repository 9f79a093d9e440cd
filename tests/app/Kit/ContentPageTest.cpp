// A content page is a scrolling column over whatever its screen draws behind it: the page itself
// paints nothing outside its cards.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

TEST(ContentPage, ShowsWhatLiesBehindItOutsideItsContent)
{
    test::qtApp();
    QWidget backdrop;
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 40));
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    backdrop.resize(600, 400);
    ContentPage* page = ContentPage::fill(&backdrop, 300);
    page->content()->addWidget(new QLabel(QStringLiteral("row")));
    backdrop.show();
    const QImage image = backdrop.grab().toImage();
    // Corners and the space below the column belong to the page but show the backdrop.
    for (const QPoint point : {QPoint(5, 5), QPoint(560, 5), QPoint(300, 380), QPoint(5, 395)})
        EXPECT_EQ(image.pixelColor(point), QColor(200, 30, 40)) << point.x() << "," << point.y();
}
