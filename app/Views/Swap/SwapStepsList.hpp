#pragma once
// The steps of a swap run as a list: one row per display step (no approval row for a native
// source), each done, active, pending or — at the step a failed run had reached — failed, on a
// rounded surface.
#include <QWidget>

#include "Swap/SwapRecords.hpp"
#include "Swap/SwapSteps.hpp"

class QVBoxLayout;

namespace kovra {

class SwapStepsList : public QWidget {
    Q_OBJECT
public:
    SwapStepsList(SwapStep step, bool nativeSource, std::optional<SwapStep> failedAt = std::nullopt,
                  QWidget* parent = nullptr);
    void setStep(SwapStep step);
    // The rows as shown, for tests.
    const std::vector<SwapSteps::Row>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();

    SwapStep step_;
    bool native_;
    std::optional<SwapStep> failedAt_;
    std::vector<SwapSteps::Row> rows_;
    QVBoxLayout* stack_;
};

// The two sides of a swap: token picture, amount over symbol, an arrow between them.
class SwapSummaryCard : public QWidget {
    Q_OBJECT
public:
    struct Side {
        QString amount;
        QString symbol;
        SwapToken token;
        SwapNetwork network;
    };
    SwapSummaryCard(const Side& from, const Side& to, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kovra
