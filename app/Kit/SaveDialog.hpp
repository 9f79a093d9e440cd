#pragma once
// The save dialog of the CSV exports: a file of the CSV filter, proposed by name in the user's
// documents folder (else the home folder).
#include <optional>

#include <QString>

class QWidget;

namespace kovra::SaveDialog {

// The chosen file; none when the user cancels.
std::optional<QString> chooseCSVFile(QWidget* parent, const QString& proposedName);

} // namespace kovra::SaveDialog
