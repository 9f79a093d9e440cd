#pragma once
// The stand-in's own pictures of tokens and chains: a coloured disc (tokens) or rounded square
// (chains) with up to four letters of the name, the colour taken from the name, so each token
// keeps its look from run to run. SVG text.
#include <string>
#include <string_view>

namespace kovra::standin::Artwork {

std::string token(std::string_view symbol);
std::string chain(std::string_view name);
// An announcement's picture: a 640 × 240 card.
std::string banner(std::string_view name);
// A support attachment's picture: a width × height PNG of a receipt-like card whose colour comes
// from the name. PNG bytes.
std::string screenshotPNG(std::string_view name, int width, int height);
// A one-page PDF document holding the title as its only text.
std::string documentPDF(std::string_view title);

} // namespace kovra::standin::Artwork
