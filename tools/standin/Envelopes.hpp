#pragma once
// The answer shapes of the maker's services: the portal's {"ok", "data", "error": {"message"}}
// and the maker backend's {"status", "data", "message"}.
#include <string>

#include "Encoding/Json.hpp"
#include "Router.hpp"

namespace kovra::standin::Envelopes {

void portal(Exchange& exchange, const Json& data, int status = 200);
void portalError(Exchange& exchange, int status, const std::string& message);

void maker(Exchange& exchange, const Json& data, int status = 200);
void makerError(Exchange& exchange, int status, const std::string& message);

} // namespace kovra::standin::Envelopes
