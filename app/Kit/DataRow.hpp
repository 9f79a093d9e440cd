#pragma once
// A label and its value on one line: the label (13, secondary) on the left, the value (13
// semibold) on the right, 6 above and below. Shared by the swap and settings screens.
#include <QLabel>
#include <QWidget>

namespace kovra {

class DataRow : public QWidget {
    Q_OBJECT
public:
    DataRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QLabel* labelLabel() const { return label_; }
    QLabel* valueLabel() const { return value_; }
    void setValue(const QString& value) { value_->setText(value); }

private:
    QLabel* label_;
    QLabel* value_;
};

} // namespace kovra
