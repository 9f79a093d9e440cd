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

} // namespace kovra::standin::Artwork
