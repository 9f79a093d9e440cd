#pragma once
// One record of the activity list: what moved ("Sent 0.5 ETH", else its type) and the other side of
// the transfer on the left, its status and time on the right. The whole row is a button.
#include <QAbstractButton>

#include "Encoding/Json.hpp"

class QLabel;

namespace kovra {

class ActivityRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit ActivityRow(const Json& record, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* counterpartyLabel() const { return counterparty_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* timeLabel() const { return time_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* title_;
    QLabel* counterparty_;
    QLabel* status_;
    QLabel* time_;
};

} // namespace kovra
