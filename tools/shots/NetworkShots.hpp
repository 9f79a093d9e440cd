#pragma once
// The networks pages in the real window over the stand-in's chains: the list (built-in only, then
// with a custom network and an overridden built-in), the editor adding a network (empty form,
// verified against the stand-in's unlisted chain, an address of another scheme refused), editing
// a built-in network, a chain-id mismatch, a failed test, the remove confirmation, and the wallet
// on the network just added, with what the seed wallet holds there.
#include <QString>
#include <QWidget>

namespace kovra {
class AppModel;
}

namespace kovra::shots {

// Needs the model unlocked in `window` on its first EVM account; `unlistedRPC` is the node of a
// local chain the settings leave out. Leaves the stored networks as it found them.
bool renderNetworks(AppModel& model, QWidget& window, const QString& folder, const QString& unlistedRPC);

} // namespace kovra::shots
