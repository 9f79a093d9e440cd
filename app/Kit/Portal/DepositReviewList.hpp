#pragma once
// The review of a deposit's transactions as the engine gives it (VantriNewPosition::DepositReview):
// its title, the wallet that signs, then a card per transaction with what it does and the amount
// it moves in the token's units, a warning when that is not the amount the user confirmed, each
// address whole beside its role (selectable, to be copied), the native coin sent along, an
// undecoded call's function and the network fee. It only lays out the engine's texts.
#include <vector>

#include <QWidget>

#include "Vantri/VantriDepositReview.hpp"

class QLabel;

namespace kovra {

class DepositReviewList : public QWidget {
    Q_OBJECT
public:
    explicit DepositReviewList(const VantriNewPosition::DepositReview& review, QWidget* parent = nullptr);
    const VantriNewPosition::DepositReview& review() const { return review_; }
    // The card of row `index` (tests and pictures).
    QWidget* card(int index) const;

private:
    VantriNewPosition::DepositReview review_;
    std::vector<QWidget*> cards_;
};

} // namespace kovra
