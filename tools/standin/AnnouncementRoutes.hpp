#pragma once
// The portal's announcements on the "portal" service, for the signed-in, allow-listed wallet of
// the session, from the seed's "portalServices.announcements":
//   GET  api/v2/portal/announcements             those published by now, newest first, each with "read"
//   POST api/v2/portal/announcements/:id/read    marks one read for the wallet; 404 for an unknown id
#include "Router.hpp"

namespace kovra::standin::AnnouncementRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::AnnouncementRoutes
