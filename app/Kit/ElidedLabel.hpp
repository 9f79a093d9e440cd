#pragma once
// A one-line label for a name the user chose (an account name): when it does not fit, it ends in
// "…" at a character boundary instead of being cut mid-letter, and the whole name is its tooltip.
#include <QLabel>
#include <QString>

namespace kovra {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    // The whole text; text() is what is drawn.
    QString fullText() const { return full_; }
    void setFullText(const QString& text);
    bool isElided() const { return text() != full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString full_;
};

} // namespace kovra
