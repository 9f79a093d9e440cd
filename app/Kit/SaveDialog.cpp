/*
 * Asks the user where to save a CSV file and returns the path without writing anything.
 */
#include "Kit/SaveDialog.hpp"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace kovra::SaveDialog {

std::optional<QString> chooseCSVFile(QWidget* parent, const QString& proposedName)
{
    QFileDialog dialog(parent, QStringLiteral("Export CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    // A name typed without an extension gets one: "trades" becomes "trades.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The reported documents folder may not exist on disk.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    dialog.setDirectory(folder);
    // Done after setDirectory(), so that a bare name is proposed in that folder.
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace kovra::SaveDialog
