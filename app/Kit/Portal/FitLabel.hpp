#pragma once
// One line of text that never wraps: set in its font when it fits, else shrunk down to 60 % of
// that size, and only then cut with "…". The portal's large figures (vault tiles, stat grid) use
// it, so a long amount stays on one line. The text is drawn, never read as markup.
#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace kovra {

class FitLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumScale = 0.6;

    FitLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);
    void setFont(const QFont& font);

    // The font the text is drawn in at the current width, and the text as drawn (cut or whole).
    QFont fittedFont() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The text's width and height in its own font, measured once per text or font: a row of a
    // long list asks for its size on every refresh.
    QSizeF natural() const;

    QString text_;
    QFont font_;
    QColor colour_;
    mutable QSizeF natural_;
    mutable bool measured_ = false;
};

} // namespace kovra
