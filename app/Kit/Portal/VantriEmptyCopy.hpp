#pragma once
// A portal page's empty state: one line of secondary text (14 points) across the column.
#include <QString>
#include <QWidget>

class QLabel;

namespace kovra {

class VantriEmptyCopy : public QWidget {
    Q_OBJECT
public:
    explicit VantriEmptyCopy(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

} // namespace kovra
