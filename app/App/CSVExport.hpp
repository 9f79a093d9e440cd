#pragma once
// The screens' CSV exports past the save dialog: the text is made and written whole and
// atomically (AtomicFile::replace) on the pool, so a slow disk never freezes the window and a
// failed write leaves the chosen file as it was. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>

namespace kovra::CSVExport {

// The save dialog of the view: the chosen file, none when the user cancels.
using ChooseFile = std::function<std::optional<QString>(const QString& proposedName)>;

// Writes `text()` to `file` on the pool, then on the main thread calls `saved`, or `failed` with
// the reason (the system's, else `fallbackReason`). Neither is called once `owner` has gone: the
// owner is what shows the alert (the application's host, so it shows even after the user moved on).
void write(QObject* owner, const QString& file, std::function<std::string()> text, std::function<void()> saved,
           std::function<void(const std::string& reason)> failed, std::string_view fallbackReason);

} // namespace kovra::CSVExport
