#include "Artwork.hpp"

#include <array>
#include <cstdint>

#include "Encoding/TextCase.hpp"

namespace kovra::standin::Artwork {
namespace {

// Calm, well-separated fills that carry white letters.
constexpr std::array<std::string_view, 10> fills{"#2F6FED", "#8A4FFF", "#E0583B", "#14A38B", "#D9971E",
                                                 "#C23C7E", "#3C8D2F", "#5B6B8C", "#0E8FB8", "#B5473A"};

std::string_view fill(std::string_view name)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return fills[hash % fills.size()];
}

// Up to four letters or digits, upper case: what a reader would call the token.
std::string letters(std::string_view name, std::size_t count)
{
    std::string out;
    for (char c : TextCase::upper(name)) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
        if (out.size() == count) break;
    }
    return out.empty() ? std::string("?") : out;
}

std::string picture(std::string_view shape, std::string_view color, const std::string& text)
{
    const int size = text.size() <= 2 ? 26 : text.size() == 3 ? 20 : 16;
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)") +
           std::string(shape) + R"( fill=")" + std::string(color) + R"("/>)" +
           R"(<text x="32" y="32" dy="0.35em" font-family="DejaVu Sans, sans-serif" font-weight="bold" font-size=")" +
           std::to_string(size) + R"(" fill="#FFFFFF" text-anchor="middle">)" + text + "</text></svg>";
}

} // namespace

std::string token(std::string_view symbol)
{
    return picture(R"(<circle cx="32" cy="32" r="32")", fill(symbol), letters(symbol, 4));
}

std::string chain(std::string_view name)
{
    return picture(R"(<rect width="64" height="64" rx="14")", fill(name), letters(name, 2));
}

std::string banner(std::string_view name)
{
    // A wide card of two overlapping discs in the name's colour over a dark ground.
    const std::string color(fill(name));
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="240" viewBox="0 0 640 240">)") +
           R"(<rect width="640" height="240" fill="#141821"/>)" + R"(<circle cx="220" cy="120" r="90" fill=")" + color +
           R"(" fill-opacity="0.85"/>)" + R"(<circle cx="380" cy="120" r="90" fill="#F26B1F" fill-opacity="0.7"/>)" +
           R"(<text x="320" y="215" font-family="DejaVu Sans, sans-serif" font-size="20" fill="#E8ECF2" text-anchor="middle">)" +
           letters(name, 12) + "</text></svg>";
}

} // namespace kovra::standin::Artwork
