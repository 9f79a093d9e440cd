#pragma once
// The pieces of the withdrawal pages: the intent status card (where a withdrawal stands, its
// target, payout transaction and legs), the pending on-chain request banner, the amount card with
// its presets, and the round status mark of the processing and failed pages. They only draw what
// they are given and forward the user's actions.
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "Encoding/Json.hpp"
#include "Kit/Portal/DepositGlyph.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Vantri/VantriWithdrawCapital.hpp"

class QLayout;
class QVBoxLayout;

namespace kovra {

class Spinner;

// A label that shows its text as given: texts from the service are never read as markup.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

// Opens an http(s) link in the user's browser; anything else does nothing.
bool openWithdrawalLink(const QString& link);

// An underlined label that opens its link when clicked.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& text, const QString& link, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
    const QString& link() const { return link_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString link_;
    QColor colour_;
};

class IntentStatusCard : public DepositCard {
    Q_OBJECT
public:
    explicit IntentStatusCard(const JsonObject& intent, QWidget* parent = nullptr);
    QString statusText() const { return status_->text(); }
    QString targetText() const;
    // While the withdrawal is on its way, which figures still hold it; "" otherwise.
    QString waitingText() const { return waiting_ ? waiting_->text() : QString(); }
    std::vector<LinkButton*> links() const;
    int legCount() const { return legCount_; }

private:
    QLayout* buildHeader(const Json& record, const QString& status, const QColor& colour);
    QWidget* buildTarget(const Json& record);
    QLayout* buildTransfer(const Json& record, const Json* hash, const QColor& linkColour);
    QLayout* buildLegs(const std::vector<const Json*>& legs);
    QWidget* buildLegCard(const Json* leg);

    QLabel* status_;
    QWidget* target_;
    QLabel* waiting_ = nullptr;
    int legCount_ = 0;
};

class PendingRequestBanner : public DepositCard {
    Q_OBJECT
public:
    explicit PendingRequestBanner(const JsonObject& status, QWidget* parent = nullptr);
    QString title() const { return title_->text(); }
    QString body() const { return body_->text(); }

private:
    QLabel* title_;
    QLabel* body_;
};

class WithdrawAmountCard : public DepositCard {
    Q_OBJECT
public:
    struct Inputs {
        QString amount;
        double available = 0;
        bool disabled = false;
        bool overBalance = false;
        bool snapshot = false;
    };
    explicit WithdrawAmountCard(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    QLineEdit* field() const { return field_; }
    QAbstractButton* preset(const QString& label) const;
    QString footer() const { return footer_->text(); }
    QString availableText() const { return available_->text(); }
    double fill() const { return fill_; }

signals:
    void amountEdited(const QString& text);
    void presetPressed(VantriWithdrawCapital::Preset preset);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLayout* buildHeader();
    QLayout* buildInput();
    QWidget* buildTokenBadge();
    QLayout* buildFooter();

    Inputs inputs_;
    QLabel* available_;
    QLineEdit* field_;
    QLabel* snapshotText_;
    QWidget* bar_;
    QLabel* footer_;
    std::vector<QAbstractButton*> presets_;
    double fill_ = 0;
};

// The page's review button: the orange call to action with an orange outline and a soft orange
// glow while it can be pressed; when it cannot, a quiet outlined one (dim text on white at 4 %,
// the palette's second line) at 85 % rather than the half-faded orange.
class WithdrawReviewButton : public VantriLargeButton {
    Q_OBJECT
public:
    explicit WithdrawReviewButton(QWidget* parent = nullptr);
    // Text, outline and opacity for the button's state.
    static VantriLargeButtonStyle::Look lookFor(bool enabled, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeGlow();
};

// A 60-point disc in the state's tint with a spinner, a check mark (done) or a warning (error).
class StatusCircle : public QWidget {
    Q_OBJECT
public:
    StatusCircle(bool done, bool error, QWidget* parent = nullptr);
    void setState(bool done, bool error);
    bool done() const { return done_; }
    bool error() const { return error_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool done_ = false;
    bool error_ = false;
    Spinner* spinner_;
};

} // namespace kovra
