#pragma once
// The user's release-pool positions page: Refresh and Sell in the header, then the loading note,
// the error card, or the claim card over the grid of position cards (as many columns as fit, each
// at least 320 points, 14 apart). Starts the model's load when first shown.
#include <optional>
#include <vector>

#include <QWidget>

#include "Views/Market/P2PAccountRules.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PPositionModel.hpp"

namespace kovra {

// The pool-credit claim card: claimable (total), minimum, what is on its way in Tolk, the notice
// of the last claim, and the claim button with its title, its spinner while busy and its
// disabled states.
class P2PClaimCard : public P2PCard {
    Q_OBJECT
public:
    P2PClaimCard(const P2PClaimTexts::Card& card, bool busy, const std::optional<P2PPositionModel::Notice>& notice,
                 QWidget* parent = nullptr);
    P2PButton* button() const { return button_; }
    P2PNotice* notice() const { return notice_; }

signals:
    void claim();

private:
    P2PButton* button_;
    P2PNotice* notice_ = nullptr;
};

// Cards in as many equal columns as their minimum width lets fit, each at its natural height, the
// rows as tall as their tallest card; placed anew whenever the width changes.
class P2PCardGrid : public QWidget {
    Q_OBJECT
public:
    explicit P2PCardGrid(std::vector<QWidget*> cards, QWidget* parent = nullptr);
    int columns() const { return columns_; }
    QSize sizeHint() const override;
    // As narrow as one column; its height follows its width (never the one-column height).
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static int columnsAt(int width);
    std::vector<QRect> places(int width) const;

    std::vector<QWidget*> cards_;
    int columns_ = 1;
};

class P2PPositionView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PPositionView(P2PPositionModel* model, QWidget* parent = nullptr);
    P2PPositionModel& model() const { return *model_; }
    P2PPage* page() const { return page_; }
    P2PIconButton* refreshButton() const { return refresh_; }
    P2PClaimCard* claimCard() const { return claim_; }
    P2PCardGrid* grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* positionCard(const P2PPositionTexts::Card& card, QWidget* parent);

    P2PPositionModel* model_;
    P2PPage* page_;
    P2PIconButton* refresh_;
    QWidget* body_;
    P2PClaimCard* claim_ = nullptr;
    P2PCardGrid* grid_ = nullptr;
    bool started_ = false;
};

} // namespace kovra
