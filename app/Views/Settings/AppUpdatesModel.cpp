/*
 * Turns the update driver's values into the finished texts and switches of the updates page.
 * AppUpdatesState::of() copies the driver's values into a plain struct, and AppUpdatesTexts::of()
 * computes everything shown from that struct, so the same state can be rendered without a driver.
 * Wording that depends on the status alone comes from a constant table indexed by the status,
 * whose order is checked at compile time. Versions, dates, progress and errors are then filled in
 * from the state.
 */
#include "Views/Settings/AppUpdatesModel.hpp"

#include <cmath>
#include <iterator>

#include "App/AppUpdater.hpp"
#include "Encoding/DateText.hpp"

namespace kovra {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

using Tone = AppUpdatesTexts::Tone;

// Which version "%1" in a headline names.
enum class Version { none, available, downloaded };

// What each status says: its badge and tone, the headline and the sentence under it. The failed
// update's sentence is the driver's own when it gave one.
struct StatusRow {
    // Not read when rendering; it lets the compile-time check prove that the row sits at its
    // status's index.
    UpdateStatus status;
    const char* badge;
    Tone tone;
    const char* headline;
    Version version;
    const char* description;
    // When true, the driver's error replaces the description, which then serves only as the
    // fallback.
    bool ownError = false;
};

// In the order of UpdateStatus, one row each.
constexpr StatusRow statusRows[] = {
    {UpdateStatus::idle, "Idle", Tone::secondary, "Keep Kovra current without reinstalling your wallet data.", Version::none,
     "The installed app bundle is replaced during an update, while user data remains stored separately."},
    {UpdateStatus::unsupported, "Manual only", Tone::secondary, "This build does not support in-app updates.", Version::none,
     "Use an installed build with the update feed configured for auto-updates. Development builds do not ship "
     "with the update feed enabled."},
    {UpdateStatus::checking, "Checking", Tone::orange, "Checking for the latest Kovra release.", Version::none,
     "Kovra is comparing your installed version with the latest published release."},
    {UpdateStatus::available, "Update available", Tone::orange, "Version %1 is ready to download.", Version::available,
     "Kovra downloads the release and restarts into it as soon as it is ready."},
    {UpdateStatus::notAvailable, "Up to date", Tone::green, "You already have the latest version installed.", Version::none,
     "Your installed app already matches the newest published version."},
    {UpdateStatus::downloading, "Downloading", Tone::orange, "Downloading version %1 now.", Version::available,
     "The update package is downloading in the background. Your wallets and settings stay untouched."},
    {UpdateStatus::downloaded, "Ready to install", Tone::green, "Version %1 is ready to install.", Version::downloaded,
     "Restart the app to swap in the new version while keeping existing local data and keychain entries."},
    {UpdateStatus::error, "Update failed", Tone::red, "The last update attempt did not complete.", Version::none,
     "Check the release feed configuration and try again.", true},
};

// Two conditions are needed: row i must hold the status with value i, and the table must end at
// error. For example, available has the value 3, so its row must be the fourth; a missing last row
// would pass the loop but fail the length test.
constexpr bool oneRowPerStatusInOrder()
{
    for (std::size_t i = 0; i < std::size(statusRows); ++i)
        if (static_cast<std::size_t>(statusRows[i].status) != i) return false;
    return std::size(statusRows) == static_cast<std::size_t>(UpdateStatus::error) + 1;
}
// AppUpdatesTexts::of() indexes the table without a bounds check, so a status added or moved in
// the enum has to stop the build until the table follows. A status added after error would also
// need the length test changed.
static_assert(oneRowPerStatusInOrder(), "statusRows: one row per UpdateStatus, in its order");

} // namespace

AppUpdatesState AppUpdatesState::of(const AppUpdater& updater)
{
    // Each value is copied, so later changes in the driver do not reach a state already taken; the
    // page takes a new one on every change.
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
    // For example, 42.4 gives "42%" and 42.5 gives "43%". Nothing is clamped here, so a value over
    // 100 is printed as it is.
    return QString::number(static_cast<long long>(std::round(percent))) + QStringLiteral("%");
}

AppUpdatesTexts AppUpdatesTexts::of(const AppUpdatesState& s, const DateWriter& writeDate)
{
    // One story in every fact: before any check nothing about the published release is known;
    // after one, what the feed did not say is unknown rather than "not checked".
    const bool checked = s.checkedAt.has_value() && s.status != UpdateStatus::checking;
    // A running check counts as not checked even if an earlier one finished, so an unknown release
    // date reads "Not checked yet" during it and "Unknown" after it.
    const QString notKnown = checked ? QStringLiteral("Unknown") : QStringLiteral("Not checked yet");
    // The caller supplies the text for a missing time, because a missing check time and a missing
    // release date mean different things.
    auto date = [&](const std::optional<AppUpdatesState::Time>& time, const QString& otherwise) {
        if (!time) return otherwise;
        return writeDate ? writeDate(*time) : text(DateText::abbreviated(*time));
    };
    QString available = text(s.availableVersion.value_or("new"));
    QString latest;
    if (s.downloadedVersion || s.availableVersion) latest = text(s.downloadedVersion.value_or(*s.availableVersion));
    else if (s.status == UpdateStatus::notAvailable && !s.currentVersion.empty()) latest = text(s.currentVersion);
    else latest = notKnown;
    // Both states already have work under way, so a second check is not offered until they end.
    bool busy = s.status == UpdateStatus::checking || s.status == UpdateStatus::downloading;

    AppUpdatesTexts t;
    const StatusRow& row = statusRows[static_cast<std::size_t>(s.status)];
    t.badge = QString::fromUtf8(row.badge);
    t.badgeTone = row.tone;
    t.headline = QString::fromUtf8(row.headline);
    // arg() is called only for rows whose headline holds %1; on a text without a place marker Qt
    // prints a warning.
    if (row.version == Version::available) t.headline = t.headline.arg(available);
    else if (row.version == Version::downloaded)
        t.headline = t.headline.arg(text(s.downloadedVersion.value_or(s.availableVersion.value_or("new"))));
    t.description = row.ownError && s.error ? text(*s.error) : QString::fromUtf8(row.description);

    // The box stays up once the download is done, beside the restart button. Without a percentage
    // it says "Preparing" over an empty bar.
    t.showsProgress = s.status == UpdateStatus::downloading || s.status == UpdateStatus::downloaded;
    t.progressText = s.progressPercent ? percentText(*s.progressPercent) : QStringLiteral("Preparing");
    t.progressValue = s.progressPercent.value_or(0);

    // The order is the order on screen: the view lays facts out two to a row, so the versions come
    // first and the dates below them.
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
    // This and showsRestart test the same single status for different values, so the two buttons
    // are not offered together.
    t.showsDownload = s.status == UpdateStatus::available;
    t.downloadEnabled = !busy;
    t.showsRestart = s.status == UpdateStatus::downloaded;

    // Without note lines notesTitle stays unset, which hides the whole section even if the release
    // has a name.
    if (!s.releaseNotes.empty()) {
        // The release's own name wins. Otherwise the title names the downloaded version, then the
        // available one, then the installed one: with only 2.1.0 available it reads "What is new
        // in 2.1.0".
        t.notesTitle = s.releaseName ? text(*s.releaseName)
                                     : "What is new in " + text(s.downloadedVersion.value_or(s.availableVersion.value_or(s.currentVersion)));
        for (const auto& line : s.releaseNotes) t.notes << text(line);
    }
    return t;
}

} // namespace kovra
