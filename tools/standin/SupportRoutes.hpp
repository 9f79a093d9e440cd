#pragma once
// The portal's support desk on the "portal" service, each route for the signed-in, allow-listed
// wallet of the session (PortalRoutes::signedIn), over the desk (PortalDesk):
//   GET  api/v2/portal/support/tickets                 the wallet's tickets, newest first, with unread counts
//   POST api/v2/portal/support/tickets {"subject", "description", "attachments"}   a new ticket (support answers at once)
//   GET  api/v2/portal/support/tickets/:id             one ticket with its messages; support's replies become read
//   POST api/v2/portal/support/tickets/:id/messages {"attachments", "body"?}   text or an attachment; 409 when closed
//   POST api/v2/portal/support/tickets/:id/close       409 when closed already
//   POST api/v2/portal/support/tickets/:id/feedback {"rating": 1…5, "note": text or null}   once, on a closed ticket
//   GET  api/v2/portal/support/unread-count            {"count"}
//   POST api/v2/portal/support/upload                  multipart "file" of at most 10 MiB → 201 and the attachment record
//   GET  api/v2/portal/support/attachments/:id         the uploaded bytes, to the wallet that uploaded them
// Attachments named in a ticket or message must be the wallet's own uploads.
#include <cstddef>

#include "Router.hpp"

namespace kovra::standin::SupportRoutes {

inline constexpr std::size_t maximumAttachmentBytes = 10u << 20;
inline constexpr std::size_t maximumAttachments = 5;

void add(RouteSet& routes);

} // namespace kovra::standin::SupportRoutes
