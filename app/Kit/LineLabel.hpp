#pragma once
// A label of one line of plain text that measures its text once per change. QLabel lays its text
// out three times to measure it (its size, its least size, its one-line height), all the same for
// one unwrapped line; in a long list whose figures a refresh changes, that measuring is most of
// the work. It is drawn by QLabel, and sized as QLabel sizes it: the same pixels.
#include <QLabel>

namespace kovra {

class LineLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // Wrapped or rich text, a margin or an indent: QLabel's own measure.
    bool measuresAsQLabel() const;

    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable QSize measured_;
    mutable bool valid_ = false;
};

// As makeLabel (Kit/PageKit.hpp) makes a QLabel: for one line whose text a refresh changes.
QLabel* makeLineLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

} // namespace kovra
