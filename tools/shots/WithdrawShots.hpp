#pragma once
// The withdrawal pages drawn on their own over the local stand-in's data, with their real models:
// the withdraw-capital page loading, failing, ready, with a pending request, over the balance and
// with an intent in each of its looks; the transfer-processing page following an intent of the
// stand-in and a partly delivered one; the complete and failed receipts.
#include <QString>

#include "BriselShots.hpp"

namespace kovra {
class AppModel;
}

namespace kovra::shots {

// Needs the model unlocked and its portal client signed in.
bool renderWithdraw(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
