#pragma once
// The portal's chrome around the window's route view: every new main layout wraps its route view
// in a fresh access gate (checking from the start) over the portal's backdrop. The gate works on the
// portal host, which must outlive the window's layouts.
namespace kovra {

class FrameModel;
class PortalHost;

namespace PortalChrome {

void install(FrameModel& frame, PortalHost& host);

} // namespace PortalChrome
} // namespace kovra
