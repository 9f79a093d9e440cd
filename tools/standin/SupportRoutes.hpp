#pragma once
// The portal's support desk on the "portal" service, each route for the signed-in, allow-listed
// wallet of the session (PortalRoutes::signedIn), over the desk (PortalDesk). Tickets are answered
// as {"ticket_id", "subject", "status", "created_at", "last_activity_at", "closed_at", "closed_by",
// "unread_count_user", "feedback_submitted_at", "feedback_rating", "feedback_note"}, messages as
// {"sender_kind", "body", "created_at", "attachments"}, attachments as {"id", "filename",
// "mime_type", "size", "public_url"}:
//   GET  api/v2/portal/support/tickets                 {"tickets"}: the wallet's, last active first
//   POST api/v2/portal/support/tickets {"subject", "description", "attachments"}   {"ticket", "messages"} (support answers at once)
//   GET  api/v2/portal/support/tickets/:id             {"ticket", "messages"}; support's replies become read
//   POST api/v2/portal/support/tickets/:id/messages {"attachments", "body"?}   {"ticket", "messages"}; 409 when closed
//   POST api/v2/portal/support/tickets/:id/close       {"ticket"}; 409 when closed already
//   POST api/v2/portal/support/tickets/:id/feedback {"rating": 1…5, "note": text or null}   {"ticket"}; once, when closed
//   GET  api/v2/portal/support/unread-count            {"count"}
//   POST api/v2/portal/support/upload                  one multipart part "file" with a clean name, at most 10 MiB → 201 and the attachment
//   GET  api/v2/portal/support/attachments/:id?key=    the uploaded bytes: with the key to anyone, without it to the uploading wallet
// Attachments named in a ticket or message must be the wallet's own uploads.
#include <cstddef>

#include "Router.hpp"

namespace kovra::standin::SupportRoutes {

inline constexpr std::size_t maximumAttachmentBytes = 10u << 20;
inline constexpr std::size_t maximumAttachments = 5;

void add(RouteSet& routes);

} // namespace kovra::standin::SupportRoutes
