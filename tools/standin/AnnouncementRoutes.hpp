#pragma once
// The portal's announcements on the "portal" service, for the signed-in, allow-listed wallet of
// the session, from the seed's "portalServices.announcements" and those published while running:
//   GET  api/v2/portal/announcements             {"announcements": those published by now (undated
//                                                ones always) newest first, each with "is_read" and
//                                                "read_at" of the wallet, "unread_count"}
//   POST api/v2/portal/announcements/:id/read    marks one read for the wallet; 404 for an unknown id
//   GET  static/announcements/:name              an announcement's picture (SVG)
// and on the "control" service:
//   POST /_standin/announcements {"id", "title", "body", "image_path"?}  publishes one now
#include "Router.hpp"

namespace kovra::standin::AnnouncementRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::AnnouncementRoutes
