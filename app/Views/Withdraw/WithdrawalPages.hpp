/*
 * Declares three page widgets and the icon button that the receipt page uses. The processing and
 * complete pages each own a child object holding their state and follow its changes through a
 * private render(); the failed page has none. The raw pointers are Qt children of their page, so
 * the accessors lend them out and callers must not delete them.
 */
#pragma once
// The withdrawal's own pages: transfer processing ("/vantri/transfer-processing", following the
// active intent until it is delivered or fails), the receipt of a delivered withdrawal
// ("/vantri/withdrawal-complete") and the failed one ("/vantri/withdrawal-failed"). The result
// pages read the route state the processing page hands them.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "App/Timers.hpp"
#include "Views/Withdraw/TransferProcessingModel.hpp"
#include "Views/Withdraw/WithdrawalReceipt.hpp"

class QLabel;
class QVBoxLayout;

namespace kovra {

class PortalHost;
class StatusCircle;

// Holds the host by reference, so the host must outlive the view. Showing and hiding the page
// starts and stops the model.
class TransferProcessingView : public QWidget {
    Q_OBJECT
public:
    TransferProcessingView(PortalHost& host, TimerSource& timers, bool snapshot = false, QWidget* parent = nullptr);

    TransferProcessingModel& model() const { return *model_; }
    StatusCircle* circle() const { return circle_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    QLabel* requested() const { return requested_; }
    QLabel* paid() const { return paid_; }
    QWidget* sources() const { return sources_; }
    // The rows of the moment; a change in the model replaces them.
    std::vector<QAbstractButton*> legRows() const;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void render();

    PortalHost& host_;
    TransferProcessingModel* model_;
    // None of these has an initialiser; the constructor sets them all before its first render().
    StatusCircle* circle_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* requested_;
    QLabel* paidLabel_;
    QLabel* paid_;
    QWidget* sources_;
    QVBoxLayout* legs_;
};

// Which rows and buttons exist is settled in the constructor and does not change later.
class WithdrawalCompleteView : public QWidget {
    Q_OBJECT
public:
    WithdrawalCompleteView(PortalHost& host, TimerSource& timers, bool snapshot = false, QWidget* parent = nullptr);

    WithdrawalReceipt& receipt() const { return *receipt_; }
    // Null when the route state carried no amount.
    QLabel* amount() const { return amount_; }
    QStringList rowLabels() const;
    QAbstractButton* copyWallet() const { return copyWallet_; }
    QAbstractButton* copyHash() const { return copyHash_; }
    QAbstractButton* explorerButton() const { return explorer_; }

private:
    void render();

    WithdrawalReceipt* receipt_;
    QLabel* amount_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    // Each stays null when its button is not built: no wallet, no hash, or no explorer link.
    QAbstractButton* copyWallet_ = nullptr;
    QAbstractButton* copyHash_ = nullptr;
    QAbstractButton* explorer_ = nullptr;
};

// Needs no timers or model, as its texts are read once from the route state.
class WithdrawalFailedView : public QWidget {
    Q_OBJECT
public:
    WithdrawalFailedView(PortalHost& host, bool snapshot = false, QWidget* parent = nullptr);
    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    QAbstractButton* retryButton() const { return retry_; }
    QAbstractButton* backButton() const { return back_; }

private:
    QLabel* title_;
    QLabel* message_;
    QAbstractButton* retry_;
    QAbstractButton* back_;
};

// The square icon button of the receipt: grey on white at 4 %, or green while active.
class GhostIconButton : public QAbstractButton {
    Q_OBJECT
public:
    GhostIconButton(const QString& symbol, const QString& accessibleName, QWidget* parent = nullptr);
    // The tip replaces the tooltip only, not the accessible name.
    void setLook(const QString& symbol, bool active, const QString& tip);
    bool active() const { return active_; }
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    bool active_ = false;
};

} // namespace kovra
