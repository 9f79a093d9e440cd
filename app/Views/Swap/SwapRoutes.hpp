#pragma once
// Puts the swap pages on their routes: the form on "/swap", which hands a reviewed swap to
// "/swap/processing" under the route-state key "execution"; the processing screen runs it and hands
// the finished swap to "/swap/success" under "submitted"; "/swap/history" lists past swaps. The
// pages work on the swap host, which must outlive them (the factories do nothing once it is gone).
#include "App/AppParts.hpp"

class QObject;

namespace kovra {

class SwapHost;

namespace SwapRoutes {

// The pages over the application's own host, made over the parts as a child of `owner`.
SwapHost& install(AppParts parts, QObject* owner);
// The pages over a given host.
void install(SwapHost& host);

} // namespace SwapRoutes
} // namespace kovra
