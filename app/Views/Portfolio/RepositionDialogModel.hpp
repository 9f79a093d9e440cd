#pragma once
// The Brisel reposition dialog's rules: how much may move (loaded on a worker when the dialog
// opens), the amount field, the submission (signed and sent on a worker), the four phases
// (loading, ready, submitting, queued) and every text the dialog shows.
//
// The dialog signs only for the portal session's wallet, the one the page loaded and the dialog
// shows: at the submission the session is asked on the worker for its account, which signs only
// while it is still the wallet shown, and lends that wallet's key to the signing step alone; the
// dialog never sees it. While a signed request is on its way the dialog cannot be closed, so its
// outcome is always seen. Main thread only; results for a dialog that is gone go nowhere.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Vantri/VantriReposition.hpp"

namespace kovra {

class VantriPortal;

class RepositionDialogModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The portal session: its client, its wallet and that wallet's signer. Without one the
        // dialog stays loading and cannot sign.
        std::shared_ptr<VantriPortal> portal;
        // The active account the page asked the session for.
        std::optional<std::string> active;
    };

    enum class Phase { loading, ready, submitting, queued };

    static const QString connectWalletText;

    RepositionDialogModel(Services services, double portfolioTotalUsd,
                          std::optional<VantriPortfolio::RepositionState> availability = std::nullopt,
                          const QString& amount = {}, QObject* parent = nullptr);

    // Loads the availability, once, when none was given and there is a client.
    void start();

    const QString& amount() const { return amount_; }
    // Every edit of the field: kept cleaned (digits and one point).
    void setAmount(const QString& text);
    // The same for an edit with the cursor there; gives where the cursor goes in the cleaned text.
    int setAmount(const QString& text, int cursor);
    // The maximum as its shortest number text; nothing while loading.
    void useMax();
    void submit();
    // Asks the owner to close the dialog, unless a signed request is on its way.
    void close();

    const std::optional<VantriPortfolio::RepositionState>& availability() const { return availability_; }
    bool isSubmitting() const { return submitting_; }
    const std::optional<QString>& error() const { return error_; }
    // Queued: the amount in millionths of a dollar.
    std::optional<int64_t> done() const { return done_; }
    bool previewData() const { return previewData_; }
    double portfolioTotalUsd() const { return portfolioTotalUsd_; }

    Phase phase() const;
    bool isLoading() const { return !availability_; }
    // The typed amount as it would be signed: in millionths of a dollar, 0 when it is no number.
    int64_t amountMicroUsd() const;
    bool tooBig() const;
    bool isValid() const;
    bool canClose() const { return !submitting_; }
    // A signed request went out and no answer came: it may be queued, so nothing more is sent
    // from this dialog.
    bool isUnanswered() const { return unanswered_; }

    QString primaryTitle() const;
    bool primaryEnabled() const;
    bool maxEnabled() const { return !isLoading(); }
    QString totalText() const;
    // "loading balance…" while loading, else the maximum.
    QString availableText() const;
    // Only while something is already in the vault.
    std::optional<QString> alreadyInBriselText() const;
    // The amount exactly as it is signed.
    QString destinationText() const;
    // The wallet exactly as the signed message names it: the portal session's, as chosen when the
    // dialog opened; empty without one.
    QString signerText() const;
    // Why nothing can move, when the availability says so.
    std::optional<QString> notice() const;
    // The notice, else why the primary button is disabled (an empty or too large amount); none
    // while it is enabled, loading, sending or answered by the error box.
    std::optional<QString> primaryHint() const;
    // "$… is queued to move into Brisel."; empty before.
    QString queuedText() const;

    // Millionths of a dollar as dollars with two decimals, or as many (up to six) as they need.
    static QString exactMoney(int64_t amountMicroUsd);

signals:
    void changed();
    void closeRequested();
    // A request was queued, or went out unanswered and may be: the portfolio's figures move.
    void portfolioChanged();

private:
    Services services_;
    std::string wallet_; // the portal session's wallet, as shown
    double portfolioTotalUsd_;
    QString amount_;
    std::optional<VantriPortfolio::RepositionState> availability_;
    bool submitting_ = false;
    bool unanswered_ = false;
    std::optional<QString> error_;
    std::optional<int64_t> done_;
    bool previewData_;
    KeyedTask loading_{this};
};

} // namespace kovra
