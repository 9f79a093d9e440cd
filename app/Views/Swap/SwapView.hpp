#pragma once
// The swap form's page: the header (back, "History", the wallet pill), then one panel with the
// source side and its amount, the reverse control, the destination side with the quoted output,
// the quote's rows, the limit warning, the error line and the main button. Everything it shows
// comes from SwapViewModel; it renders on changed() and forwards what the user does.
#include <optional>

#include <QWidget>

#include "Views/Swap/SwapViewModel.hpp"

class QAbstractButton;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace kovra {

class AppSheet;
class Button;
class WalletAddressPill;
class WarningCard;

class SwapView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit SwapView(SwapViewModel* model, QWidget* parent = nullptr);
    SwapViewModel& model() const { return *model_; }

    QLineEdit* amountField() const { return amount_; }
    QAbstractButton* maxButton() const { return max_; }
    QAbstractButton* toggleButton() const { return toggle_; }
    QAbstractButton* reverseButton() const { return reverse_; }
    QAbstractButton* sourceSelector() const { return sourceSelector_; }
    QAbstractButton* destSelector() const { return destSelector_; }
    Button* mainButton() const { return main_; }
    QLabel* srcBalanceLabel() const { return srcBalance_; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* outputLabel() const { return output_; }
    QLabel* errorLabel() const { return error_; }
    AppSheet* pickerSheet() const { return sheet_; }

private:
    QLayout* buildHeader(QWidget* column);
    QWidget* buildPanel(QWidget* column);
    QLayout* buildFromRow(QWidget* panel);
    QLayout* buildSourceRow(QWidget* panel);
    QLayout* buildAmountColumn(QWidget* panel);
    QLayout* buildReverseRow(QWidget* panel);
    QLayout* buildToRow(QWidget* panel);
    QLayout* buildDestRow(QWidget* panel);
    void addQuote(QVBoxLayout* stack, QWidget* panel);
    void render();
    void renderSelector(QAbstractButton* selector, const SwapSelection& selection);
    QWidget* pickerSheet(SwapViewModel::PickerSide side);

    SwapViewModel* model_;
    WalletAddressPill* pill_;
    QLabel* srcBalance_;
    QLabel* destBalance_;
    QAbstractButton* max_;
    QAbstractButton* sourceSelector_;
    QAbstractButton* destSelector_;
    QLabel* dollar_;
    QLineEdit* amount_;
    QLabel* caption_;
    QAbstractButton* toggle_;
    QAbstractButton* reverse_;
    QLabel* output_;
    QLabel* outputUsd_;
    WarningCard* warning_;
    QVBoxLayout* rows_;
    QLabel* error_;
    Button* main_;
    AppSheet* sheet_;
    std::optional<SwapSelection> shownSource_;
    std::optional<SwapSelection> shownDest_;
    std::vector<SwapViewModel::Row> shownRows_;
    bool rowsShown_ = false;
};

} // namespace kovra
