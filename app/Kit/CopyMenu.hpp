#pragma once
// The context menu of addresses, contracts and transaction hashes: copy the value, and view it
// in the chain's explorer.
#include <QString>

class QMenu;
class QWidget;

namespace kovra::CopyMenu {

enum class Kind { address, token, hash };

// "Copy Address", "Copy Contract" or "Copy Hash".
QString copyTitle(Kind kind);
// The explorer item is offered for addresses and hashes with a web (http or https) address only.
bool offersExplorer(Kind kind, const QString& explorerURL);

// A menu for the value, owned by parent.
QMenu* build(Kind kind, const QString& value, const QString& explorerURL, QWidget* parent);
// Gives the widget this menu on a secondary click.
void attach(QWidget* widget, Kind kind, const QString& value, const QString& explorerURL);

} // namespace kovra::CopyMenu
