#pragma once
// The state of the user's stakes page at "/release-pool/my-stakes": the staking account, its
// programme summary and staking eligibility, the claim, the open sheets and the outcome line. A load
// finds the staking account, then asks for the summary and the eligibility side by side; the newest
// load wins, and answers for an account that is no longer the staking account start the load again.
// A failed request is shown with Retry and the last figures stay; a summary never read shows "—",
// never a zero that could pass for the user's. Main thread only.
#include <array>
#include <map>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Tesmo/TesmoData.hpp"
#include "Views/ReleasePool/HistoryColumns.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"
#include "Views/ReleasePool/ReleasePoolTexts.hpp"

namespace kovra {

class ReleasePoolHost;
class StakeSheetModel;
class TimerSource;
class ViewAllModel;

class MyStakesModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* noWallet = "No wallet found. Unlock a wallet and try again.";
    static constexpr const char* loadFailed = "Failed to load your stakes.";
    static constexpr const char* nothingToClaim = "Nothing to claim.";
    static constexpr const char* stakeSubmitted = "Stake submitted.";

    explicit MyStakesModel(ReleasePoolHost& host, TimerSource* timers = nullptr, QObject* parent = nullptr);

    // Starts a load; what an earlier one still delivers is dropped.
    void load();
    // Publishes answers as a finished load does (pictures).
    void show(QString address, std::optional<Json> summary, std::optional<Json> eligibility);
    void showNotice(std::optional<QString> notice);

    bool loading() const { return loading_; }
    // The missing-account sentence (the error card), or none.
    const std::optional<QString>& error() const { return error_; }
    // The sentence of a failed summary or eligibility request (shown with Retry above the figures).
    const std::optional<QString>& loadError() const { return loadError_; }
    const std::optional<QString>& address() const { return address_; }
    const std::optional<Json>& summary() const { return summary_; }
    const std::optional<Json>& eligibility() const { return eligibility_; }
    const Json* summaryValue() const { return summary_ ? &*summary_ : nullptr; }

    QString title() const;
    ReleasePoolTexts::Progress progress() const { return ReleasePoolTexts::progress(summaryValue()); }
    double claimable() const;
    bool canClaim() const;
    bool claimEnabled() const { return canClaim() && !claiming_; }
    bool claiming() const { return claiming_; }
    const std::optional<QString>& notice() const { return notice_; }
    // Slots A, B, C: none can take a stake until the eligibility is known.
    std::array<TesmoData::Slot, 3> stakeSlots() const;
    // "12.50 Ulvar" for a summary figure; "—" while no summary has been read.
    QString ulvarFigure(const char* key) const;
    QString usdFigure(const char* key) const;
    // The amount sold on an exchange ("0.00 Ulvar" when it has no row; "—" without a summary).
    QString soldOn(std::string_view dex) const;
    // The account's histories need its address: their links wait for it.
    bool historiesReady() const { return address_.has_value(); }

    void claim();
    void back();
    void openMarket();

    const std::optional<ViewAllKind>& viewAll() const { return viewAll_; }
    void setViewAll(std::optional<ViewAllKind> kind);
    // The history sheet's model for a kind (stakes, claims, anything else the sales). Not loaded.
    ViewAllModel* history(ViewAllKind kind) const;

    // The slot whose stake sheet is open, and its model (owned here).
    const std::optional<TesmoData::Slot>& stakeSlot() const { return stakeSlot_; }
    StakeSheetModel* stakeSheet() const { return sheet_; }
    // Opens the sheet for an active slot once the address is known.
    void openStake(const TesmoData::Slot& slot);
    // Closes the sheet. A submission under way goes on and reports here when it ends.
    void closeStake();

    ReleasePoolHost* host() const { return host_; }

signals:
    void changed();

private:
    struct Outcome {
        bool arrived = false;
        std::optional<Json> data;
        QString error;
        bool stale = false;
    };
    void fetch(const std::string& address);
    void finishIfDone();
    void authError();
    void stakeEnded(StakeSheetModel* sheet);

    QPointer<ReleasePoolHost> host_;
    TimerSource* timers_;
    KeyedTask accountTask_;
    KeyedTask summaryTask_;
    KeyedTask eligibilityTask_;
    Outcome summaryOutcome_;
    Outcome eligibilityOutcome_;

    std::optional<QString> address_;
    std::optional<Json> summary_;
    std::optional<Json> eligibility_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<QString> loadError_;
    std::optional<TesmoData::Slot> stakeSlot_;
    StakeSheetModel* sheet_ = nullptr;
    std::optional<ViewAllKind> viewAll_;
    bool claiming_ = false;
    std::optional<QString> notice_;
};

} // namespace kovra
