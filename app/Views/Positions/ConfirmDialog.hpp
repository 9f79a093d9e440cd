#pragma once
// The deposit and withdrawal question: an application-modal box titled "Kovra Desktop" that shows
// the engine's text unchanged (what is signed: recipient or contract, exact amount, chain, fee),
// selectable so addresses can be copied, with OK as the default and Cancel on Escape. It never
// blocks: the answer arrives once, when the box closes; closing it any other way is Cancel.
#include <functional>

#include <QDialog>

class QAbstractButton;
class QLabel;

namespace kovra {

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* title = "Kovra Desktop";

    ConfirmDialog(const QString& message, QWidget* parent = nullptr);
    // Opens a box over `parent` and calls `answer` once with true only for OK.
    static ConfirmDialog* ask(const QString& message, QWidget* parent, std::function<void(bool)> answer);
    // A model's confirmation: the box over `page`'s window while the page lives; Cancel once it is gone.
    static std::function<void(const QString&, std::function<void(bool)>)> over(QWidget* page);

    QString message() const;
    QAbstractButton* okButton() const { return ok_; }
    QAbstractButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent*) override;
    // Return and Enter answer OK, as a default button would.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* message_;
    QAbstractButton* ok_;
    QAbstractButton* cancel_;
};

} // namespace kovra
