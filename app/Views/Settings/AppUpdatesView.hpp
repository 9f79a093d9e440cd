#pragma once
// The in-app updates page ("/settings/updates"): what the update driver is doing, the installed
// and latest versions, the download progress, the release notes, and the buttons that check,
// download or restart into a downloaded update. Redrawn from the driver on every change.
#include <QPointer>
#include <QWidget>

#include "Views/Settings/AppUpdatesModel.hpp"

namespace kovra {

class AppUpdater;
class FrameModel;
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
    void build(bool snapshot);
    void render(const AppUpdatesState& state);
    void back();

    QPointer<AppUpdater> updater_;
    FrameModel& frame_;
    SettingsPage* page_ = nullptr;
    QWidget* content_ = nullptr;
    AppUpdatesTexts texts_;
};

} // namespace kovra
