#pragma once
// The stand-in's own control routes on the "control" service, under a prefix no maker service
// uses. Each answers in the portal envelope.
//   POST /_standin/sessions/expire {"wallet"?}                  ends the portal sessions (of one wallet)
//   POST /_standin/allow-list {"wallet", "allowed"}              moves a wallet on or off the allow-list
//   POST /_standin/faults {"service"?, "method", "path", "count"?, "status"?, "body"?,
//                          "content_type"?, "delay_ms"?}         the next `count` answers of that route
//   POST /_standin/clock/advance {"seconds"}                     moves the stand-in's time forward
//   GET  /_standin/touches                                       the platform-touch reports received
//   POST /_standin/reset                                         back to the seed, chains included
#include <string_view>

#include "Router.hpp"

namespace kovra::standin::ControlRoutes {

inline constexpr std::string_view prefix = "/_standin/";

void add(RouteSet& routes);

} // namespace kovra::standin::ControlRoutes
