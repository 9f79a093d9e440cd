#pragma once
// A tinted notice as wide as its container: an optional title (13 semibold) over the message (12,
// secondary), padded 14, on the tint at 10 % with a 1-point outline of the tint at 30 %, radius 12.
// Shared by the swap and settings screens.
#include <optional>

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace kovra {

class WarningCard : public QWidget {
    Q_OBJECT
public:
    WarningCard(const std::optional<QString>& title, const QString& message, const QColor& tint,
                QWidget* parent = nullptr);
    QLabel* messageLabel() const { return message_; }
    QColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* message_;
    QColor tint_;
};

} // namespace kovra
