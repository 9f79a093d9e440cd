#pragma once
// The networks pages in the real window over the stand-in's chains: the list (built-in only, then
// with a custom network and an overridden built-in), the editor adding a network (empty form,
// verified against a local node, an address of another scheme refused), editing a built-in
// network, a chain-id mismatch, a failed test, and the remove confirmation.
#include <QString>
#include <QWidget>

namespace kovra {
class AppModel;
}

namespace kovra::shots {

// Needs the model unlocked in `window`; leaves the stored networks as it found them.
bool renderNetworks(AppModel& model, QWidget& window, const QString& folder);

} // namespace kovra::shots
