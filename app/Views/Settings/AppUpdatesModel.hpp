#pragma once
// What the app-updates page shows, computed from the update driver's published values: the badge,
// headline and sentence of each status, the facts, the progress, the buttons and the notes. The
// page holds no state of its own.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "App/UpdateStatus.hpp"

namespace kovra {

class AppUpdater;

// The driver's values the page reads.
struct AppUpdatesState {
    using Time = std::chrono::system_clock::time_point;
    UpdateStatus status = UpdateStatus::idle;
    std::optional<std::string> availableVersion;
    std::optional<std::string> downloadedVersion;
    std::string currentVersion;
    std::optional<std::string> releaseName;
    std::vector<std::string> releaseNotes;
    std::optional<Time> releaseDate;
    std::optional<Time> checkedAt;
    std::optional<double> progressPercent;
    std::optional<std::string> error;
    bool hasFramework = false;

    static AppUpdatesState of(const AppUpdater& updater);
};

struct AppUpdatesTexts {
    enum class Tone { secondary, orange, green, red };
    struct Fact {
        QString label;
        QString value;
    };

    QString badge;
    Tone badgeTone = Tone::secondary;
    QString headline;
    QString description;
    bool showsProgress = false;
    QString progressText;
    double progressValue = 0; // of 100
    std::vector<Fact> facts;
    QString checkTitle;
    bool checkEnabled = false;
    QString checkNote; // why the check cannot run; empty when it can
    bool showsDownload = false;
    bool downloadEnabled = false;
    bool showsRestart = false;
    std::optional<QString> notesTitle; // the notes section only when set
    QStringList notes;

    using DateWriter = std::function<QString(AppUpdatesState::Time)>;
    // Dates in the user's locale unless a writer is given.
    static AppUpdatesTexts of(const AppUpdatesState& state, const DateWriter& writeDate = {});
    // The percentage rounded half away from zero, with "%".
    static QString percentText(double percent);
};

} // namespace kovra
