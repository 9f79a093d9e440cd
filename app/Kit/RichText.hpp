#pragma once
// A label in a few styles: pieces of plain text, each with how it differs from the label's own
// font and colour. Every piece is escaped on its way into the label, so text from a server never
// becomes markup; the markup of the styles is written here and nowhere else.
#include <utility>

#include <QColor>
#include <QList>
#include <QString>

class QLabel;
class QWidget;

namespace kovra {

struct TextRun {
    QString text;
    QColor colour;   // invalid: the label's
    QString family;  // empty: the label's
    double size = 0; // points; 0: the label's
    int weight = 0;  // CSS weight (400 regular, 500 medium, 600 semibold); 0: the label's

    TextRun(QString text_, QColor colour_ = {}, QString family_ = {}, double size_ = 0, int weight_ = 0)
        : text(std::move(text_)), colour(colour_), family(std::move(family_)), size(size_), weight(weight_)
    {
    }
};
using TextRuns = QList<TextRun>;

namespace RichText {

// The runs as one line of rich text; several lines one under the other.
QString html(const TextRuns& runs);
QString html(const QList<TextRuns>& lines);

// A label that takes rich text; it keeps its parent's font until given one.
QLabel* label(QWidget* parent = nullptr);
// `lineSpacing` adds that many points between the lines the label wraps.
void setRuns(QLabel* label, const TextRuns& runs, double lineSpacing = 0);
void setLines(QLabel* label, const QList<TextRuns>& lines);

} // namespace RichText

// A tooltip that shows the text as it stands. Qt draws a tooltip that looks like markup as
// markup, so text from a server goes through here.
QString plainToolTip(const QString& text);

} // namespace kovra
