#pragma once
// The portfolio page at "/vantri": the top bar, the last-updated row, the settling banner, the
// hero with the holdings, APR and the Reposition / Withdraw / Add Position actions, the stat
// grid, pending withdrawals and the tabs; "Loading portfolio…" over the page while the first load
// runs, the error box after a failed one, and the reposition dialog on demand. It owns its model:
// starts it when shown and when the active account's key changes, stops it when hidden, unless
// the model was loaded beforehand (pictures).
#include <optional>
#include <string>

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "Views/Portal/AnnouncementFeed.hpp"
#include "Views/Portfolio/PortfolioModel.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"

class QAbstractButton;
class QLabel;
class QLayout;

namespace kovra {

class PortalHost;
class AppSheet;
class FitLabel;
class LastUpdatedRow;
class NeuralMaturityWidget;
class PendingRequestsBanner;
class PortalActionButton;
class PortfolioTabs;
class PulsingText;
class RepositionDialogModel;
class SettlingBanner;
class StatGrid;
class VantriPage;
class VantriTopNav;

class VantriPortfolioView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The model was loaded beforehand: the page neither starts nor stops it.
        bool preloaded = false;
        // Laid out from the top without scrolling (pictures).
        bool snapshot = false;
        AnnouncementFeed::Ports bell;
    };

    // Takes the model as its child; a new one on the application's timers when none is given.
    VantriPortfolioView(PortalHost& host, Options options, PortfolioModel* state = nullptr, QWidget* parent = nullptr);
    explicit VantriPortfolioView(PortalHost& host, QWidget* parent = nullptr);

    PortfolioModel& model() const { return *state_; }
    bool statsExpanded() const { return statsExpanded_; }
    VantriPortfolio::View view() const { return state_->view(); }

    VantriTopNav* topNav() const { return topNav_; }
    LastUpdatedRow* lastUpdatedRow() const { return lastUpdated_; }
    SettlingBanner* settlingBanner() const { return settling_; }
    QWidget* content() const { return content_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QWidget* errorBox() const { return errorBox_; }
    PulsingText* loadingText() const { return loadingText_; }
    FitLabel* holdingsLabel() const { return holdings_; }
    QLabel* aprLabel() const { return apr_; }
    QAbstractButton* detailsToggle() const { return details_; }
    PortalActionButton* actionButton(const QString& title) const;
    StatGrid* statGrid() const { return stats_; }
    PendingRequestsBanner* pendingBanner() const { return pending_; }
    PortfolioTabs* tabs() const { return tabs_; }
    VantriPage* page() const { return page_; }
    AppSheet* repositionSheet() const { return reposition_; }
    NeuralMaturityWidget* maturityCard() const { return maturity_; }

    // Opens or closes the stat grid; while motion is on, in an ease-in-out of statsMotionMs that
    // turns the toggle's chevron with it.
    void setStatsExpanded(bool expanded);
    static constexpr int statsMotionMs = 280;
    // The toggle's running motion; none when still.
    QVariantAnimation* statsMotion() const { return statsMotion_; }
    void openReposition();

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* buildBody(QWidget* parent);
    QWidget* buildHero(QWidget* parent);
    QLayout* buildActions(QWidget* hero);
    RepositionDialogModel* makeRepositionModel() const;
    void startModel();
    void render();
    void placeOverlays();
    void go(const QString& path);

    PortalHost& host_;
    Options options_;
    PortfolioModel* state_;
    bool statsExpanded_ = true;
    std::optional<std::string> startedKey_;
    bool started_ = false;
    QString navAgent_;
    QString navWallet_;

    VantriPage* page_;
    VantriTopNav* topNav_ = nullptr;
    QWidget* errorBox_;
    QLabel* errorLabel_;
    QWidget* content_;
    LastUpdatedRow* lastUpdated_;
    SettlingBanner* settling_;
    QWidget* hero_;
    FitLabel* holdings_;
    QLabel* apr_;
    QAbstractButton* details_;
    QList<PortalActionButton*> actions_;
    StatGrid* stats_;
    PendingRequestsBanner* pending_;
    PortfolioTabs* tabs_;
    PulsingText* loadingText_;
    NeuralMaturityWidget* maturity_;
    AppSheet* reposition_;
    QPointer<QVariantAnimation> statsMotion_;
};

} // namespace kovra
