#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace kovra {

// The unlock password field: its focus ring and its show/hide toggle.
class AuthPasswordField : public QWidget {
    Q_OBJECT
public:
    explicit AuthPasswordField(const QString& placeholder, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QAbstractButton* toggle() const { return toggle_; }
    QLabel* placeholder() const { return placeholder_; }
    bool isTextVisible() const { return visible_; }
    struct Look {
        QColor border;
        QColor ring;
    };
    static Look look(bool focused);
    // Drawn focused while the field has the keyboard; and, until it first receives it, while it
    // is its window's focus widget: a new window is drawn before the desktop makes it active, and
    // its first frame already shows where the keys will go.
    bool showsFocus() const;

signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    QLabel* placeholder_;
    QAbstractButton* toggle_;
    bool visible_ = false;
    bool focusedOnce_ = false;
};

} // namespace kovra
