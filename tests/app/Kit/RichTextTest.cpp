// Styled runs in one label: every run is text, whatever it holds; only the styles a run names
// are written.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTextDocument>

#include "Kit/RichText.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

// What a reader sees of the label: its rich text laid out as a document, as plain text.
QString shown(const QLabel& label)
{
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

} // namespace

TEST(RichText, EveryRunStaysTextWhateverItHolds)
{
    test::qtApp();
    for (const char* text : {"<b>bold</b>", "<img src=\"file:///etc/passwd\">", "a & b", "&lt;", "<a href=\"https://x.invalid\">x</a>",
                             "5 < 6 > 4", "\"quoted\" 'single'", "<br>line", "<span style=\"color:red\">red</span>"}) {
        QLabel* label = RichText::label();
        RichText::setRuns(label, {{QStringLiteral("before "), Theme::orange()}, {QString::fromUtf8(text)}, {QStringLiteral(" after")}});
        EXPECT_EQ(label->textFormat(), Qt::RichText) << text;
        EXPECT_EQ(shown(*label), QStringLiteral("before ") + QString::fromUtf8(text) + QStringLiteral(" after")) << text;
        delete label;
    }
}

TEST(RichText, OnlyTheStylesARunNamesAreWritten)
{
    test::qtApp();
    const QColor green(34, 197, 94);
    struct Case {
        const char* name;
        TextRun run;
        const char* html;
    };
    const Case cases[] = {
        {"plain", {QStringLiteral("APR")}, "APR"},
        {"colour", {QStringLiteral("APR"), green}, "<span style=\"color:#ff22c55e;\">APR</span>"},
        {"family and weight", {QStringLiteral("3"), green, QStringLiteral("Mono"), 0, 400},
         "<span style=\"color:#ff22c55e;font-family:'Mono';font-weight:400;\">3</span>"},
        {"size without a family", {QStringLiteral("APR"), {}, {}, 14}, "<span style=\"font-size:%1px;\">APR</span>"},
        {"escaped inside a span", {QStringLiteral("<i>"), green}, "<span style=\"color:#ff22c55e;\">&lt;i&gt;</span>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RichText::html(TextRuns{c.run}), QString::fromUtf8(c.html).replace(QStringLiteral("%1"), QString::number(Theme::px(14))))
            << c.name;
    // Lines one under the other; no line, no text.
    EXPECT_EQ(RichText::html(QList<TextRuns>{{{QStringLiteral("a")}}, {{QStringLiteral("b")}, {QStringLiteral("c")}}}), "a<br>bc");
    EXPECT_EQ(RichText::html(QList<TextRuns>{}), "");
}

// Extra line spacing adds its room between the lines a label wraps.
TEST(RichText, LineSpacingAddsRoomBetweenWrappedLines)
{
    test::qtApp();
    const TextRuns runs{{QStringLiteral("Reposition part of your existing portfolio into the managed vault. "
                                        "Your wallet signature confirms this amount is moving into ")},
                        {QStringLiteral("the vault"), Theme::textPrimary()},
                        {QStringLiteral(".")}};
    const auto height = [&](double spacing, const TextRuns& text, int width) {
        QLabel label;
        label.setTextFormat(Qt::RichText);
        label.setWordWrap(true);
        RichText::setRuns(&label, text, spacing);
        return label.heightForWidth(width);
    };
    const int plain = height(0, runs, 160);
    const int spaced = height(3, runs, 160);
    EXPECT_GT(spaced, plain);
    // Several wrapped lines at this width, each with its added room.
    EXPECT_GE(spaced - plain, 2 * int(Theme::px(3)));
    // The runs are still text only.
    QLabel label;
    RichText::setRuns(&label, {{QStringLiteral("<b>x</b>")}}, 3);
    EXPECT_EQ(shown(label), "<b>x</b>");
}
