#pragma once
// The rewards pages: the menu of the two programmes, the XP and airdrop page and the DAdi page.
// Each builds kit widgets from its model and renders on changed().
#include <vector>

#include <QWidget>

#include "Views/Settings/AirdropEligibilityModel.hpp"
#include "Views/Settings/DAdiRewardsModel.hpp"
#include "Views/Settings/RewardsModel.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace kovra {

class Button;

class RewardsView : public QWidget {
    Q_OBJECT
public:
    explicit RewardsView(RewardsModel* model, bool snapshot = false, QWidget* parent = nullptr);
    RewardsModel& model() const { return *model_; }
    const std::vector<QAbstractButton*>& cards() const { return cards_; }

private:
    RewardsModel* model_;
    std::vector<QAbstractButton*> cards_;
};

class AirdropEligibilityView : public QWidget {
    Q_OBJECT
public:
    explicit AirdropEligibilityView(AirdropEligibilityModel* model, bool snapshot = false, QWidget* parent = nullptr);
    AirdropEligibilityModel& model() const { return *model_; }
    // The verify or retry button of the state shown, or nullptr.
    Button* actionButton() const { return action_; }

private:
    void render();

    AirdropEligibilityModel* model_;
    QVBoxLayout* body_;
    Button* action_ = nullptr;
};

class DAdiRewardsView : public QWidget {
    Q_OBJECT
public:
    explicit DAdiRewardsView(DAdiRewardsModel* model, bool snapshot = false, QWidget* parent = nullptr);
    DAdiRewardsModel& model() const { return *model_; }
    // "Verify Wallet", "Retry" or the confirmation's "Sign and Verify"; nullptr when none is shown.
    Button* actionButton() const { return action_; }
    Button* cancelButton() const { return cancel_; }

private:
    void render();

    DAdiRewardsModel* model_;
    QVBoxLayout* body_;
    Button* action_ = nullptr;
    Button* cancel_ = nullptr;
};

} // namespace kovra
