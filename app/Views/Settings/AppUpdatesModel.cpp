#include "Views/Settings/AppUpdatesModel.hpp"

#include <cmath>

#include "App/AppUpdater.hpp"
#include "Encoding/DateText.hpp"

namespace kovra {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

AppUpdatesState AppUpdatesState::of(const AppUpdater& updater)
{
    AppUpdatesState state;
    state.status = updater.status();
    state.availableVersion = updater.availableVersion();
    state.downloadedVersion = updater.downloadedVersion();
    state.currentVersion = updater.currentVersion();
    state.releaseName = updater.releaseName();
    state.releaseNotes = updater.releaseNotes();
    state.releaseDate = updater.releaseDate();
    state.checkedAt = updater.checkedAt();
    state.progressPercent = updater.progressPercent();
    state.error = updater.error();
    state.hasFramework = updater.hasFramework();
    return state;
}

QString AppUpdatesTexts::percentText(double percent)
{
    return QString::number(static_cast<long long>(std::round(percent))) + QStringLiteral("%");
}

AppUpdatesTexts AppUpdatesTexts::of(const AppUpdatesState& s, const DateWriter& writeDate)
{
    // One story in every fact: before any check nothing about the published release is known;
    // after one, what the feed did not say is unknown rather than "not checked".
    const bool checked = s.checkedAt.has_value() && s.status != UpdateStatus::checking;
    const QString notKnown = checked ? QStringLiteral("Unknown") : QStringLiteral("Not checked yet");
    auto date = [&](const std::optional<AppUpdatesState::Time>& time, const QString& otherwise) {
        if (!time) return otherwise;
        return writeDate ? writeDate(*time) : text(DateText::abbreviated(*time));
    };
    QString available = text(s.availableVersion.value_or("new"));
    QString latest;
    if (s.downloadedVersion || s.availableVersion) latest = text(s.downloadedVersion.value_or(*s.availableVersion));
    else if (s.status == UpdateStatus::notAvailable && !s.currentVersion.empty()) latest = text(s.currentVersion);
    else latest = notKnown;
    bool busy = s.status == UpdateStatus::checking || s.status == UpdateStatus::downloading;

    AppUpdatesTexts t;
    using Tone = AppUpdatesTexts::Tone;
    switch (s.status) {
    case UpdateStatus::idle:
        t.badge = "Idle";
        t.badgeTone = Tone::secondary;
        t.headline = "Keep Kovra current without reinstalling your wallet data.";
        t.description = "The installed app bundle is replaced during an update, while user data remains stored separately.";
        break;
    case UpdateStatus::unsupported:
        t.badge = "Manual only";
        t.badgeTone = Tone::secondary;
        t.headline = "This build does not support in-app updates.";
        t.description = "Use an installed build with the update feed configured for auto-updates. Development builds do not ship "
                        "with the update feed enabled.";
        break;
    case UpdateStatus::checking:
        t.badge = "Checking";
        t.badgeTone = Tone::orange;
        t.headline = "Checking for the latest Kovra release.";
        t.description = "Kovra is comparing your installed version with the latest published release.";
        break;
    case UpdateStatus::available:
        t.badge = "Update available";
        t.badgeTone = Tone::orange;
        t.headline = "Version " + available + " is ready to download.";
        t.description = "Kovra downloads the release and restarts into it as soon as it is ready.";
        break;
    case UpdateStatus::notAvailable:
        t.badge = "Up to date";
        t.badgeTone = Tone::green;
        t.headline = "You already have the latest version installed.";
        t.description = "Your installed app already matches the newest published version.";
        break;
    case UpdateStatus::downloading:
        t.badge = "Downloading";
        t.badgeTone = Tone::orange;
        t.headline = "Downloading version " + available + " now.";
        t.description = "The update package is downloading in the background. Your wallets and settings stay untouched.";
        break;
    case UpdateStatus::downloaded:
        t.badge = "Ready to install";
        t.badgeTone = Tone::green;
        t.headline = "Version " + text(s.downloadedVersion.value_or(s.availableVersion.value_or("new")))
            + " is ready to install.";
        t.description = "Restart the app to swap in the new version while keeping existing local data and keychain entries.";
        break;
    case UpdateStatus::error:
        t.badge = "Update failed";
        t.badgeTone = Tone::red;
        t.headline = "The last update attempt did not complete.";
        t.description = s.error ? text(*s.error) : QStringLiteral("Check the release feed configuration and try again.");
        break;
    }

    t.showsProgress = s.status == UpdateStatus::downloading || s.status == UpdateStatus::downloaded;
    t.progressText = s.progressPercent ? percentText(*s.progressPercent) : QStringLiteral("Preparing");
    t.progressValue = s.progressPercent.value_or(0);

    t.facts = {
        {"Installed version", s.currentVersion.empty() ? QStringLiteral("Unknown") : text(s.currentVersion)},
        {"Latest release", latest},
        {"Last checked", date(s.checkedAt, QStringLiteral("Not checked yet"))},
        {"Release date", date(s.releaseDate, notKnown)},
    };

    t.checkTitle = s.checkedAt ? QStringLiteral("Check Again") : QStringLiteral("Check for Updates");
    t.checkEnabled = s.hasFramework && !busy;
    // A check that cannot run says why, beside its button.
    if (!s.hasFramework)
        t.checkNote = s.status == UpdateStatus::unsupported
            ? QStringLiteral("Checking is not available: in-app updates are only available in packaged builds.")
            : QStringLiteral("Checking is not available: the update feed could not be started.");
    t.showsDownload = s.status == UpdateStatus::available;
    t.downloadEnabled = !busy;
    t.showsRestart = s.status == UpdateStatus::downloaded;

    if (!s.releaseNotes.empty()) {
        t.notesTitle = s.releaseName ? text(*s.releaseName)
                                     : "What is new in " + text(s.downloadedVersion.value_or(s.availableVersion.value_or(s.currentVersion)));
        for (const auto& line : s.releaseNotes) t.notes << text(line);
    }
    return t;
}

} // namespace kovra
