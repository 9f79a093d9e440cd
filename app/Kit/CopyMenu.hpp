#pragma once
// The context menu of addresses, contracts and transaction hashes: copy the value, and view it
// in the chain's explorer.
#include <QString>

class QMenu;
class QWidget;

namespace kovra {
class DetailRow;
}

namespace kovra::CopyMenu {

enum class Kind { address, token, hash };

// "Copy Address", "Copy Contract" or "Copy Hash".
QString copyTitle(Kind kind);
// The explorer item is offered for addresses and hashes with a web (http or https) address only.
bool offersExplorer(Kind kind, const QString& explorerURL);

// A menu for the value, owned by parent.
QMenu* build(Kind kind, const QString& value, const QString& explorerURL, QWidget* parent);
// Clears the clipboard and writes the value as plain text.
void copyText(const QString& value);
// A label-and-value row whose value (shown as `shown`, in the monospaced face) offers the menu for
// the full value; the value's own text menu gives way to it.
DetailRow* detailRow(const QString& label, const QString& shown, Kind kind, const QString& value, const QString& explorerURL,
                     QWidget* parent);

// Gives the widget this menu on a secondary click.
void attach(QWidget* widget, Kind kind, const QString& value, const QString& explorerURL);

} // namespace kovra::CopyMenu
