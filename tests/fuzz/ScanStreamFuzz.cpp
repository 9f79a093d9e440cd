// The scan stream's reader takes a server's event stream as it arrives, in pieces of any size.
// It must never crash or hold more than its bounds, and the pieces must not matter: the stream
// read whole and read cut where the input's first byte says give the same value or the same
// failure.
#include <cstdlib>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriScanStream.hpp"

using namespace kovra;

namespace {

// The stream's value, or "!" and its failure.
std::string outcome(BytesView stream, std::size_t piece)
{
    VantriScanStream reader;
    try {
        for (std::size_t at = 0; at < stream.size(); at += piece)
            if (auto value = reader.feed(stream.subspan(at, std::min(piece, stream.size() - at)))) return value->dump();
        return reader.finish().dump();
    } catch (const VantriError& error) {
        return "!" + error.message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const BytesView stream(data + 1, size - 1);
    if (outcome(stream, stream.size() + 1) != outcome(stream, piece)) std::abort();
    return 0;
}
