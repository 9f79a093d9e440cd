#pragma once
// The explorer page at "/explorer": the portal's top bar, then the loading view, a status panel
// when the explorer cannot be used, or the search bar with its feedback line, the Overview /
// Portfolio / Pools tab bar and the active tab's panel; the transaction sheet over it while the
// model holds a record. Renders its model and forwards the user's actions.
#include <array>

#include <QPointer>
#include <QWidget>

#include "Views/Explorer/ExplorerModel.hpp"
#include "Views/Explorer/TransactionList.hpp"
#include "Views/Portal/AnnouncementFeed.hpp"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kovra {

class AppSheet;
class PortalHost;
class Section;
class StatCard;
class StatusPanel;
class VantriPage;
class VantriTopNav;

struct ExplorerViewOptions {
    bool snapshot = false; // laid out without a scroll view (pictures)
    AnnouncementFeed::Ports bell;
    const Clock* clock = nullptr; // Clock::system() when empty
};

class ExplorerView : public QWidget {
    Q_OBJECT
public:
    using Options = ExplorerViewOptions;

    // Makes its own model unless one is given; takes it as its child. The page starts when shown.
    ExplorerView(PortalHost& host, Options options = {}, ExplorerModel* model = nullptr, QWidget* parent = nullptr);

    ExplorerModel& model() const { return *model_; }
    // Which of the loading view (0), the status panel (1) and the working page (2) shows.
    int shownPart() const;
    QLineEdit* searchField() const { return field_; }
    QLabel* feedbackLine() const { return feedback_; }
    QAbstractButton* tabButton(const QString& key) const;
    StatusPanel* statusPanel() const { return status_; }
    StatCard* statCard(int index) const { return cards_[index]; }
    Section* activity() const { return activity_; }
    // The overview's transaction table, or nullptr while the loading row or an error stands.
    TransactionList* transactions() const { return list_; }
    AppSheet* sheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* loadingView();
    QWidget* workingPage();
    QWidget* overviewPanel();
    Section* tabPlaceholder(const QString& title);
    void render();
    void renderOverview();
    void renderSheet();

    PortalHost& host_;
    Options options_;
    ExplorerModel* model_;
    VantriPage* page_;
    VantriTopNav* topNav_ = nullptr;
    QString navAgent_;
    QString navWallet_;
    std::array<QWidget*, 3> parts_{};
    StatusPanel* status_;
    QLineEdit* field_;
    QLabel* feedback_;
    QAbstractButton* tabs_[3] = {};
    std::array<QWidget*, 3> panels_{};
    StatCard* cards_[3] = {};
    Section* activity_;
    Section* portfolioPanel_;
    Section* poolsPanel_;
    QLabel* portfolioState_;
    QLabel* poolsState_;
    QPointer<TransactionList> list_;
    AppSheet* sheet_;
};

} // namespace kovra
