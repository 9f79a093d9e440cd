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
