#pragma once
// The portal's feedback survey on the "portal" service, for the signed-in, allow-listed wallet of
// the session, from the seed's "portalServices.feedback" cycle:
//   GET  api/v2/portal/feedback/active   {"cycle", "categories", "already_submitted",
//        "previous_submission" {"responses_by_version", "category_notes"}}; "cycle" null and no
//        categories while no cycle is open
//   POST api/v2/portal/feedback/submit {"cycle_id", "responses": [{"question_version_id", and one
//        of "scale_value", "selected_values", "text_value"}], "category_notes": {id: text}}
//        while the cycle is open, again as often as the wallet likes; every required question
//        answered, a whole number within the question's scale, options among the question's own
//        (exactly one for a single choice), texts of at most 2000 characters
#include "Router.hpp"

namespace kovra::standin::FeedbackRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::FeedbackRoutes
