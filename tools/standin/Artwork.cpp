/*
 * Builds small pictures and documents in memory and returns them as strings: SVG markup, PNG bytes
 * or a PDF. Nothing is stored between calls, and the output depends on the arguments alone. For
 * the pictures, fill turns the name into a colour, and the SVG ones also print what letters keeps
 * of it. The PNG and PDF builders write their formats by hand, so byte counts, offsets and the
 * order of the parts must stay in step.
 */
#include "Artwork.hpp"

#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include <zlib.h>

#include "Encoding/TextCase.hpp"

namespace kovra::standin::Artwork {
namespace {

// Calm, well-separated fills that carry white letters.
constexpr std::array<std::string_view, 10> fills{"#2F6FED", "#8A4FFF", "#E0583B", "#14A38B", "#D9971E",
                                                 "#C23C7E", "#3C8D2F", "#5B6B8C", "#0E8FB8", "#B5473A"};

// The hash wraps at 32 bits and its remainder picks the entry: an empty name leaves 2166136261,
// which modulo 10 gives index 1, "#8A4FFF". Reordering or resizing the table recolours existing
// names. The cast to unsigned char keeps the result the same whether or not char is signed.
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
        // Only ASCII letters and digits pass, so "usd-c.e" with a count of 4 becomes "USDC". This
        // also means the text can go into the SVG without escaping.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
        if (out.size() == count) break;
    }
    return out.empty() ? std::string("?") : out;
}

// The shape arrives as an unclosed element, because the fill attribute and the closing "/>" are
// added here. Longer text gets a smaller font to fit the 64-unit square.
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
    // The discs span x 130 to 310 and 290 to 470, so they overlap by 20 units. Only the left one
    // takes the name's colour; the right one is fixed.
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="240" viewBox="0 0 640 240">)") +
           R"(<rect width="640" height="240" fill="#141821"/>)" + R"(<circle cx="220" cy="120" r="90" fill=")" + color +
           R"(" fill-opacity="0.85"/>)" + R"(<circle cx="380" cy="120" r="90" fill="#F26B1F" fill-opacity="0.7"/>)" +
           R"(<text x="320" y="215" font-family="DejaVu Sans, sans-serif" font-size="20" fill="#E8ECF2" text-anchor="middle">)" +
           letters(name, 12) + "</text></svg>";
}

namespace {

// Most significant byte first, as PNG requires: 640 is written as 00 00 02 80.
void appendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data. The type must
// have four characters.
void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    appendBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

} // namespace

std::string screenshotPNG(std::string_view name, int width, int height)
{
    const std::string_view hex = fill(name);
    // Reads two hex digits at the given position, after the "#": "#2F6FED" gives 47, 111 and 237.
    const auto channel = [&](int at) { return static_cast<unsigned char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)); };
    const unsigned char r = channel(1), g = channel(3), b = channel(5);
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        // Every PNG row starts with a filter byte, hence the 1 + 3 * width bytes reserved per row.
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            // A coloured header band, then light lines of "text" on white.
            const bool header = y < height / 4;
            // Lines are 12 rows high with 12-row gaps, and their right ends cycle through 9, 8 and
            // 7 tenths of the width. At 300 by 240, the header covers rows 0 to 59 and the first
            // line fills rows 60 to 71 from x 31 to 209.
            const bool line = !header && (y / 12) % 2 == 1 && x > width / 10 && x < width * (9 - (y / 24) % 3) / 10;
            const unsigned char pr = header ? r : line ? 200 : 246, pg = header ? g : line ? 205 : 247, pb = header ? b : line ? 214 : 250;
            raw.push_back(static_cast<char>(pr));
            raw.push_back(static_cast<char>(pg));
            raw.push_back(static_cast<char>(pb));
        }
    }
    // The buffer starts at zlib's worst-case size; compress2 then stores the real size in
    // packedSize, and the resize drops the unused tail.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    std::string header;
    appendBigEndian(header, static_cast<uint32_t>(width));
    appendBigEndian(header, static_cast<uint32_t>(height));
    // The explicit length matters: the literal contains zero bytes, and without it the string
    // would end after two bytes.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    std::string out = "\x89PNG\r\n\x1a\n";
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

std::string documentPDF(std::string_view title)
{
    std::string text;
    for (char c : title)
        if (c != '(' && c != ')' && c != '\\') text += c;
    const std::string stream = "BT /F1 18 Tf 72 720 Td (" + text + ") Tj ET";
    // An object's number is its position plus one, and references such as "4 0 R" rely on that
    // order.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string out = "%PDF-1.4\n";
    std::string offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // The offset must be taken before the object is appended. Each table entry is exactly 20
        // bytes with a ten-digit offset; the first object follows the 9-byte header, so it gets
        // 0000000009.
        const std::string at = std::to_string(out.size());
        offsets += std::string(10 - at.size(), '0') + at + " 00000 n \n";
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::string xref = std::to_string(out.size());
    // The count is one above the number of objects, because entry 0 is the head of the free list.
    out += "xref\n0 " + std::to_string(std::size(objects) + 1) + "\n0000000000 65535 f \n" + offsets;
    out += "trailer\n<< /Size " + std::to_string(std::size(objects) + 1) + " /Root 1 0 R >>\nstartxref\n" + xref + "\n%%EOF\n";
    return out;
}

} // namespace kovra::standin::Artwork
