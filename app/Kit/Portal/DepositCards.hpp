#pragma once
// The cards of the deposit page, which the withdrawal pages reuse: the amount card, the
// estimate cards, the allocation card, the progress banner, the cool-off note, the summary bar
// and the label–value row. Each takes plain values (their texts come from core's DepositCards
// rules and the deposit engine's), updates itself in place when given new ones, and reports the
// user's actions by signal; none loads or decides anything.
#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include "Encoding/Json.hpp"
#include "Kit/Portal/DepositGlyph.hpp"
#include "Kit/Spinner.hpp"
#include "Vantri/VantriDepositCards.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionRules.hpp"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace kovra {

// The small rotating arc of work under way: the kit spinner's arc face, 12 points across in a
// 14-point square, one turn every 0.9 s.
class ArcSpinner : public Spinner {
    Q_OBJECT
public:
    explicit ArcSpinner(const QColor& colour, QWidget* parent = nullptr) : Spinner(colour, 14, Look::Arc, parent) {}
};

// The label–value line: small secondary label, flexible space, semibold value.
class DepositRow : public QWidget {
    Q_OBJECT
public:
    DepositRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* value_;
};

class AmountCard : public DepositCard {
    Q_OBJECT
public:
    struct Inputs {
        QString amount;
        VantriNewPosition::Asset asset;
        std::optional<std::string> exactTokens;
        double maxDeposit = 0;
        double minDeposit = 0;
        std::optional<Json> quotedTokens;
        double unitPrice = 0;
        bool snapshot = false;
        // A deposit is under way or sent: the amount reads as sent, and neither it nor the asset
        // can be changed.
        bool frozen = false;
    };
    static const QStringList presets;

    explicit AmountCard(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

    QLineEdit* amountField() const { return field_; }
    QLabel* amountText() const { return snapshotText_; }
    QAbstractButton* assetButton() const { return assetButton_; }
    QAbstractButton* presetButton(const QString& label) const;
    QLabel* balanceLabel() const { return balance_; }
    QLabel* tokenLine() const { return tokenLine_; }
    QLabel* boundMessage() const { return bound_; }
    QLabel* boundsLine() const { return boundsLine_; }

signals:
    // The field's text as the user left it (unfiltered: the page filters).
    void amountEdited(const QString& text);
    void presetPressed(const QString& label);
    void pickerRequested();

private:
    QLayout* buildHeader();
    QLayout* buildAmountRow();
    QAbstractButton* buildAssetButton();
    QLayout* buildPresetRow();
    void renderBalance(const VantriNewPosition::Asset& asset, double price, bool haveTokenView);
    void renderAmount(const Inputs& in);
    void renderAsset(const VantriNewPosition::Asset& asset);
    void renderTokenLine(const VantriNewPosition::Asset& asset, bool haveTokenView, double tokenAmount);
    void renderBounds(const std::string& message, double minD, double maxD);

    QLabel* balance_;
    QLabel* balanceUsd_;
    QLineEdit* field_;
    QLabel* snapshotText_;
    QAbstractButton* assetButton_;
    QLabel* chevron_;
    QHBoxLayout* assetRow_;
    QWidget* glyphs_ = nullptr;
    QLabel* assetSymbol_;
    QLabel* assetNetwork_;
    QLabel* tokenLine_;
    QList<QAbstractButton*> presetButtons_;
    DepositCard* boundBox_;
    QLabel* bound_;
    QLabel* boundsLine_;
};

// A titled box of estimate rows, or one message in their place.
class EstimateCard : public DepositCard {
    Q_OBJECT
public:
    explicit EstimateCard(QWidget* parent = nullptr);
    void setRows(const QString& title, const std::vector<DepositCards::EstimateRow>& rows, const QString& footnote = {});
    void setMessage(const QString& title, const QString& message, const QColor& colour);
    QLabel* title() const { return title_; }
    // The rows' texts as "label: value", for tests and pictures.
    QStringList rowTexts() const;
    QString message() const;

private:
    QLabel* title_;
    QVBoxLayout* body_;
};

// "Fund distribution": one row per open strategy, the soon ones dimmed, the Top Pool APR bar.
class AllocationCard : public DepositCard {
    Q_OBJECT
public:
    struct Inputs {
        VantriNewPosition::Allocations allocations;
        bool locked = false;
        QString lockedNote;
        bool preview = false;
        double total = 0;
        std::optional<double> topApr;
    };
    explicit AllocationCard(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    QLabel* lockNote() const { return lockNote_; }
    QLabel* aprValue() const { return aprValue_; }
    QLabel* aprCaption() const { return aprCaption_; }
    QWidget* tooltip() const { return tooltip_; }
    QWidget* infoMark() const { return info_; }
    // The row of a strategy id.
    QWidget* row(const QString& id) const;

signals:
    void strategyChosen(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QLabel* lockNote_;
    QWidget* lockBox_;
    QWidget* previewBadge_;
    QVBoxLayout* rows_;
    QLabel* aprValue_;
    QLabel* aprCaption_;
    QWidget* aprBar_;
    QWidget* info_;
    QWidget* tooltip_;
    bool locked_ = false;
};

// The running deposit's steps, its completion or its failure; nothing without either.
class ProgressBanner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBanner(QWidget* parent = nullptr);
    // `running`: the user confirmed and the run has not ended; before its first step the banner
    // says the deposit is under way. The steps stay in view once it is done. `pending`: the run
    // ended with a transaction not confirmed yet: its sentence (doneText) beside the stage reached,
    // neither spinning nor ticked.
    void setState(bool done, const QString& doneText, const QString& error, const VantriNewPosition::Progress& progress,
                  bool running = false, bool pending = false);
    QString headline() const;
    QStringList stepTexts() const;
    QString txText() const;
    QString errorText() const;
    // The header's spinner while a step runs; none when done or failed.
    ArcSpinner* spinner() const;

private:
    QVBoxLayout* stack_;
};

// The fixed note on the withdrawal cool-off periods.
class CoolOffNote : public DepositCard {
    Q_OBJECT
public:
    explicit CoolOffNote(QWidget* parent = nullptr);
};

// The foot bar: the amount and network, and the deposit button with the engine's label.
class SummaryBar : public DepositCard {
    Q_OBJECT
public:
    // Its shadow: black at 60 %, blur 15, 12 points down. What stands below leaves it room.
    static constexpr double shadowBlur = 15;
    static constexpr double shadowOffset = 12;
    struct Inputs {
        QString amount;
        std::optional<VantriNewPosition::Asset> asset;
        double allocSum = 0;
        bool paused = false;
        bool submitting = false;
        // Once the run has ended the button says how, in place of the engine's label.
        DepositCards::RunEnd end = DepositCards::RunEnd::open;
        Json tokenAmount;
    };
    explicit SummaryBar(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    QAbstractButton* depositButton() const { return button_; }
    QLabel* amountLabel() const { return amount_; }
    QLabel* networkLabel() const { return network_; }
    // Shown in the button while a deposit is under way.
    ArcSpinner* spinner() const { return spinner_; }

signals:
    void depositPressed();
    // The button of a run that ended before the page was opened: the form comes back.
    void newDepositPressed();

private:
    QLabel* amount_;
    QLabel* network_;
    QAbstractButton* button_;
    ArcSpinner* spinner_;
    bool enabled_ = false;
    bool startsOver_ = false;
};

} // namespace kovra
