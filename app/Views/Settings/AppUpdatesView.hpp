#pragma once
// The in-app updates page ("/settings/updates"): what the update driver is doing, the installed
// and latest versions, the download progress, the release notes, and the buttons that check,
// download or restart into a downloaded update. Built once; every change of the driver updates
// its widgets in place.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "Views/Settings/AppUpdatesModel.hpp"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kovra {

class AppUpdater;
class Badge;
class Button;
class FrameModel;
class Panel;
class SettingsPage;

class AppUpdatesView : public QWidget {
    Q_OBJECT
public:
    // Follows the driver; `snapshot` lays the page out without a scroll view.
    AppUpdatesView(AppUpdater& updater, FrameModel& frame, bool snapshot = false, QWidget* parent = nullptr);
    // A fixed state with no driver behind it (review renders of every status).
    AppUpdatesView(const AppUpdatesState& state, FrameModel& frame, bool snapshot = false, QWidget* parent = nullptr);

    // Shows the page for "/settings/updates" over this driver.
    static void registerRoute(AppUpdater& updater);

    const AppUpdatesTexts& texts() const { return texts_; }

private:
    class ProgressBar;
    struct Fact {
        QLabel* label;
        QLabel* value;
    };

    void build(bool snapshot);
    QWidget* buildTitle();
    Panel* buildStatus();
    QWidget* buildProgress();
    QLayout* buildFacts();
    Fact addFact(std::size_t index);
    QLayout* buildButtons();
    Panel* buildUserData();
    Panel* buildNotes();

    void render(const AppUpdatesState& state);
    void renderStatus();
    void renderProgress();
    void renderFacts();
    void renderButtons();
    void renderNotes();
    void back();

    QPointer<AppUpdater> updater_;
    FrameModel& frame_;
    AppUpdatesTexts texts_;

    QLabel* headline_ = nullptr;
    Badge* badge_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    ProgressBar* progressBar_ = nullptr;
    QGridLayout* factGrid_ = nullptr;
    std::vector<Fact> facts_;
    QHBoxLayout* buttons_ = nullptr;
    Button* check_ = nullptr;
    // Made while offered, gone otherwise.
    QPointer<Button> download_;
    QPointer<Button> restart_;
    QLabel* checkNote_ = nullptr;
    Panel* notes_ = nullptr;
    QLabel* notesTitle_ = nullptr;
    std::vector<QLabel*> noteLines_;
};

} // namespace kovra
