// A one-line label is sized exactly as QLabel sizes the same text, before and after its text
// changes: rows that use it stand where rows of QLabels stood, and draw the same pixels.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "Kit/LineLabel.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

struct Case {
    const char* name;
    QString text;
    QFont font;
    QMargins margins;
    Qt::Alignment alignment;
    bool wordWrap = false;
};

// Layouts use both the preferred and the least size, so a difference in either could shift a row.
void expectSameSizes(const QLabel& ours, const QLabel& qt, const char* name)
{
    EXPECT_EQ(ours.sizeHint(), qt.sizeHint()) << name;
    EXPECT_EQ(ours.minimumSizeHint(), qt.minimumSizeHint()) << name;
}

} // namespace

TEST(LineLabel, MeasuresAsQLabelDoes)
{
    test::qtApp();
    QFont mono = Theme::monoFont(13);
    QFont spaced = Theme::font(10.5, Theme::Weight::medium);
    // Capitals and letter spacing belong to the font and leave the text as it is, so a measure
    // that ignored them would come out too narrow.
    spaced.setCapitalization(QFont::AllUppercase);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    // Margins are left, top, right, bottom, so "margins" adds 22 to the height and nothing to the
    // width. "empty" checks the size of a label with no text, and "wrapped" is the one case that
    // turns word wrap on.
    const Case cases[] = {
        {"figure", QStringLiteral("$1,234,567.89"), Theme::font(14, Theme::Weight::semibold), {}, Qt::AlignLeft | Qt::AlignVCenter},
        {"small figure", QStringLiteral("<0.0001"), Theme::font(12), {}, Qt::AlignLeft | Qt::AlignVCenter},
        {"mono", QStringLiteral("0x1234…abcd"), mono, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {"spaced capitals", QStringLiteral("Fees collected"), spaced, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {"margins", QStringLiteral("12.50%"), Theme::font(13), {0, 11, 0, 11}, Qt::AlignLeft | Qt::AlignVCenter},
        {"centred", QStringLiteral("Position 12"), Theme::font(11), {3, 2, 5, 1}, Qt::AlignCenter},
        {"right", QStringLiteral("1.5 ETH"), Theme::font(12), {}, Qt::AlignRight},
        {"wide script", QStringLiteral("العربية ✓ 中文"), Theme::font(13), {}, Qt::AlignLeft | Qt::AlignVCenter},
        {"empty", QString(), Theme::font(13), {}, Qt::AlignLeft | Qt::AlignVCenter},
        {"wrapped", QStringLiteral("A longer sentence that wraps over more than one line of the label"), Theme::font(13), {},
         Qt::AlignLeft, true},
    };
    for (const Case& c : cases) {
        QWidget parent;
        // Both labels start with the same text and are measured once before it changes, so a size
        // remembered from "first" would show up in the later comparisons.
        auto* ours = makeLineLabel(QStringLiteral("first"), c.font, Qt::white, &parent);
        auto* qt = makeLabel(QStringLiteral("first"), c.font, Qt::white, &parent);
        // Without this check the test could end up comparing one plain QLabel with another and
        // pass for nothing.
        ASSERT_TRUE(qobject_cast<LineLabel*>(ours)) << c.name;
        for (QLabel* label : {ours, qt}) {
            label->setContentsMargins(c.margins);
            label->setAlignment(c.alignment);
            label->setWordWrap(c.wordWrap);
        }
        expectSameSizes(*ours, *qt, c.name);
        // A new text is measured anew.
        ours->setText(c.text);
        qt->setText(c.text);
        expectSameSizes(*ours, *qt, c.name);
        // And so is a new font.
        QFont bigger = c.font;
        // A QFont is sized in points or in pixels, and pointSizeF() is -1 when pixels were set.
        // Both branches enlarge by half, the pixel one in whole numbers: 13 becomes 19.
        if (c.font.pointSizeF() > 0) bigger.setPointSizeF(c.font.pointSizeF() * 1.5);
        else bigger.setPixelSize(c.font.pixelSize() * 3 / 2);
        ours->setFont(bigger);
        qt->setFont(bigger);
        expectSameSizes(*ours, *qt, c.name);
    }
}
