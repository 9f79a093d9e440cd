#pragma once
// One switch for every animation of the window: the modal fades, the portal backdrop's breath, the
// pulsing and spinning texts, the orbit logo and the maturity card. Off, each stands still in its
// resting pose, so tests, pictures and benchmarks see the same frame every time. On by default.
namespace kovra::Motion {

void setAnimated(bool animated);
bool animated();

} // namespace kovra::Motion
