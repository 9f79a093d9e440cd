#pragma once
// The portal's feedback surveys on the "portal" service, for the signed-in, allow-listed wallet of
// the session, from the seed's "portalServices.feedback" cycle:
//   GET  api/v2/portal/feedback/active    the cycle open now with "submitted", or null
//   POST api/v2/portal/feedback/submit {"cycle_id", "answers": {question id: answer}}
//        once per wallet and cycle; every required question answered, a rating 1…5, a choice
//        among its options, a text of at most 2000 characters
#include "Router.hpp"

namespace kovra::standin::FeedbackRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::FeedbackRoutes
