#pragma once
// The support page drawn on its own over the local stand-in's desk, with its real models: loading,
// the list, no tickets, a load error, the new-ticket sheet (empty, uploading, refused), a ticket's
// conversation, its pictures and drafts, a refused reply, a closed ticket's rating form and a
// given rating. Each state is reached through the stand-in's control service or the page's own
// controls.
#include "BriselShots.hpp"

namespace kovra::shots {

// Needs the model unlocked with the seed's EVM account active and signed in at the portal.
bool renderSupport(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
