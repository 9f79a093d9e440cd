#pragma once
// The page kit's inputs and small rows: text input, password input with a show/hide toggle,
// search field, field caption, label-and-value row and the shortened-address pill.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace kovra {

// A framed single-line input: padding 12, white 5 % fill, radius 10, border line.
class InputField : public QWidget {
    Q_OBJECT
public:
    InputField(const QString& placeholder, bool secure = false, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }

signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;
    QLineEdit* edit_;
    double radius_ = 10;
    double fill_ = 0.05;
};

// An input whose text can be shown or masked; switching keeps the text.
class PasswordField : public InputField {
    Q_OBJECT
public:
    explicit PasswordField(const QString& title, QWidget* parent = nullptr);
    bool isVisibleText() const { return visible_; }
    QAbstractButton* toggle() const { return toggle_; }

private:
    void setVisibleText(bool visible);
    QAbstractButton* toggle_;
    bool visible_ = false;
};

// The search input of lists: magnifying glass, padding 16 by 12, radius 14. Filters as you type.
class SearchField : public InputField {
    Q_OBJECT
public:
    explicit SearchField(const QString& placeholder, QWidget* parent = nullptr);
};

// The small caption over a field.
class FieldLabel : public QLabel {
    Q_OBJECT
public:
    explicit FieldLabel(const QString& text, QWidget* parent = nullptr);
};

// A caption and a selectable value under it.
class DetailRow : public QWidget {
    Q_OBJECT
public:
    DetailRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* value_;
};

// A capsule with a green dot and the shortened address; pressing it emits clicked().
class WalletAddressPill : public QAbstractButton {
    Q_OBJECT
public:
    explicit WalletAddressPill(const QString& address, QWidget* parent = nullptr);
    void setAddress(const QString& address);
    // "No wallet selected" for "", the first 6 and last 4 characters of a longer-than-14 address.
    static QString displayAddress(const QString& address);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kovra
