#pragma once
// Pictures of the account list (its rows, the hidden filter, no match, the rename sheet, the delete
// confirmation, the add-wallet dialog), the create-account and import-key pages and the
// import-token page (empty, a token found, an invalid address, no contract), reached in the real
// window of the unlocked seed wallet as a person would.
class QString;
class QWidget;

namespace kovra {
class AppModel;
}

namespace kovra::shots {

// True when every picture was written. Leaves the seed's first EVM account active.
bool renderAccounts(AppModel& model, QWidget& window, const QString& folder);

} // namespace kovra::shots
