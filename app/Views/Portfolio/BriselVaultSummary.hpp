#pragma once
// The card of the wallet's holding in the managed Brisel vault: its value now, what went in and
// the returns in money and as a rate, green for a gain and red for a loss. The vault manages its
// positions itself, so the card has no positions and no actions; the "preview data" badge marks
// the built-in holding shown while the portal does not serve it. A holding that could not be read
// shows as an error in place of the figures, never as an empty holding.
#include <optional>

#include <QString>
#include <QWidget>

#include "Vantri/VantriBriselVault.hpp"

class QLabel;

namespace kovra {

class BriselPreviewBadge;
class FitLabel;

class BriselVaultSummary : public QWidget {
    Q_OBJECT
public:
    BriselVaultSummary(const VantriPortfolio::BriselSummary& summary, bool preview, QWidget* parent = nullptr);

    // With an error the card shows that sentence in place of the figures: no holding is known.
    void setSummary(const VantriPortfolio::BriselSummary& summary, bool preview,
                    const std::optional<QString>& error = std::nullopt);
    const VantriPortfolio::BriselVaultFigures& figures() const { return figures_; }

    BriselPreviewBadge* badge() const { return badge_; }
    FitLabel* currentValue() const { return current_; }
    FitLabel* deposited() const { return deposited_; }
    FitLabel* returns() const { return returns_; }
    QLabel* rate() const { return rate_; }
    QLabel* errorLabel() const { return error_; }
    QWidget* figuresBox() const { return figuresBox_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VantriPortfolio::BriselVaultFigures figures_;
    BriselPreviewBadge* badge_;
    FitLabel* current_;
    FitLabel* deposited_;
    FitLabel* returns_;
    QLabel* rate_;
    QWidget* figuresBox_;
    QLabel* error_;
};

} // namespace kovra
