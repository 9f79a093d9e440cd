#pragma once
// The About box of the Help menu: a small modal dialog drawn with the kit (the window's dark
// background, the kit's type and one OK button), titled "About Kovra", wide enough for its texts.
#include <QDialog>

class QLabel;

namespace kovra {

class Button;

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    QString text() const;
    QString informativeText() const;
    Button* okButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* text_;
    QLabel* informative_;
    Button* ok_;
};

} // namespace kovra
