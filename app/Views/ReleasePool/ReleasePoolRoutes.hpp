#pragma once
// Puts the release-pool overview on its route "/release-pool". The page works on the release
// pool's host, which must outlive it (the factory does nothing once it is gone).
#include "App/AppParts.hpp"

class QObject;

namespace kovra {

class ReleasePoolHost;

namespace ReleasePoolRoutes {

// The page over the application's own host, made over the parts as a child of `owner`.
ReleasePoolHost& install(AppParts parts, QObject* owner);
// The page over a given host.
void install(ReleasePoolHost& host);

} // namespace ReleasePoolRoutes
} // namespace kovra
