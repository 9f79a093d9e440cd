/*
 * Turns runs of plain text into the HTML that Qt labels draw. style() gives the CSS of a run,
 * html() escapes the text and adds that CSS, and setRuns() and setLines() replace a label's
 * content with the result.
 */
#include "Kit/RichText.hpp"

#include <QLabel>
#include <QStringList>

#include "Kit/Theme.hpp"

namespace kovra::RichText {

namespace {

// Writes just the properties the run sets, so a run with weight 600 alone gives "font-weight:600;"
// and a plain run gives an empty string, which spares it the span. HexArgb keeps the colour's
// alpha.
QString style(const TextRun& run)
{
    QString out;
    if (run.colour.isValid()) out += QStringLiteral("color:%1;").arg(run.colour.name(QColor::HexArgb));
    if (!run.family.isEmpty()) out += QStringLiteral("font-family:'%1';").arg(run.family);
    if (run.size > 0) out += QStringLiteral("font-size:%1px;").arg(Theme::px(run.size));
    if (run.weight > 0) out += QStringLiteral("font-weight:%1;").arg(run.weight);
    return out;
}

} // namespace

QString html(const TextRuns& runs)
{
    QString out;
    for (const TextRun& run : runs) {
        const QString text = run.text.toHtmlEscaped();
        const QString css = style(run);
        out += css.isEmpty() ? text : QStringLiteral("<span style=\"%1\">%2</span>").arg(css, text);
    }
    return out;
}

QString html(const QList<TextRuns>& lines)
{
    QStringList out;
    for (const TextRuns& line : lines) out << html(line);
    return out.join(QStringLiteral("<br>"));
}

QLabel* label(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set outright, so Qt does not guess the format from each text.
    label->setTextFormat(Qt::RichText);
    return label;
}

void setRuns(QLabel* label, const TextRuns& runs, double lineSpacing)
{
    if (lineSpacing <= 0) {
        label->setText(html(runs));
        return;
    }
    // Qt's rich text reads a "line-distance" height as the room added between wrapped lines.
    label->setText(QStringLiteral("<p style=\"-qt-line-height-type:line-distance; line-height:%1px\">%2</p>")
                       .arg(QString::number(Theme::px(lineSpacing), 'f', 2), html(runs)));
}

void setLines(QLabel* label, const QList<TextRuns>& lines)
{
    label->setText(html(lines));
}

} // namespace kovra::RichText

namespace kovra {

QString plainToolTip(const QString& text)
{
    // An empty tooltip has to stay empty, as the wrapping tags would make it count as text. For
    // other text they force rich text, so the escaped ampersand in "a & b" is shown as a plain
    // one.
    if (text.isEmpty()) return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace kovra
