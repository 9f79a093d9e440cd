#pragma once
// The IL scan page: back arrow, heading with "Learn More", the input card (address, "Start Scan",
// the progress bar and line while scanning, the error line) and the results card (loss, positions,
// the e-mail field and button, or the empty text).
#include <QWidget>

class QLabel;
class QLayout;

namespace kovra {

class ArrowBackButton;
class Button;
class ILScanModel;
class InputField;
class PortalHost;
class TimerSource;
class VantriErrorText;
class VantriLargeButton;

// The orange bar of a running scan, out of 100.
class ScanProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ScanProgressBar(QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_ = 0;
};

class ILScanView : public QWidget {
    Q_OBJECT
public:
    // The model is made here unless given (then it is the caller's and must outlive the view).
    ILScanView(PortalHost& host, ILScanModel* model = nullptr, bool snapshot = false, QWidget* parent = nullptr);

    ILScanModel& model() const { return *model_; }
    InputField* addressField() const { return address_; }
    VantriLargeButton* scanButton() const { return scan_; }
    ScanProgressBar* progressBar() const { return bar_; }
    QLabel* scanningLine() const { return line_; }
    VantriErrorText* errorText() const { return error_; }
    QWidget* resultsBox() const { return results_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* lossValue() const { return loss_; }
    QLabel* positionsValue() const { return positions_; }
    InputField* emailField() const { return email_; }
    Button* emailButton() const { return emailButton_; }
    Button* learnMoreButton() const { return learnMore_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLayout* buildHeader();
    QWidget* buildInputCard();
    QWidget* buildResultsCard();
    void connectModel(PortalHost& host);
    void render();

    ILScanModel* model_;
    ArrowBackButton* back_;
    Button* learnMore_;
    InputField* address_;
    VantriLargeButton* scan_;
    ScanProgressBar* bar_;
    QLabel* line_;
    VantriErrorText* error_;
    QWidget* results_;
    QLabel* empty_;
    QLabel* loss_;
    QLabel* positions_;
    InputField* email_;
    Button* emailButton_;
};

} // namespace kovra
