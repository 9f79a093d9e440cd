#pragma once
// The body of a sheet that asks before something is deleted or removed: a title, the sentence of
// what will happen, and Cancel beside the small red confirm button. Cancel holds the keyboard, so
// Return never confirms by accident.
#include <QString>
#include <QWidget>

namespace kovra {

class Button;

class ConfirmSheet : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString confirm; // the confirm button's title
        QString symbol;  // the confirm button's symbol; none when empty
    };

    explicit ConfirmSheet(const Texts& texts, QWidget* parent = nullptr);

    Button* cancelButton() const { return cancel_; }
    Button* confirmButton() const { return confirm_; }

signals:
    void cancelled();
    void confirmed();

private:
    Button* cancel_ = nullptr;
    Button* confirm_ = nullptr;
};

} // namespace kovra
