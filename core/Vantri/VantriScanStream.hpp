#pragma once
// The reader of the impermanent-loss scan's event stream: bytes go in as they arrive and are cut
// into lines at each line feed; "event:" names the event, "data:" lines gather its data, and a
// blank line hands the event to VantriClient::scanEvent. Only the current line and the current
// event's data (one text, joined as its lines come) are held, each bounded by the bytes it
// holds, so a server that never ends a line or sends endless data lines cannot fill memory.
// One reader serves one stream; it is not shared between threads.
#include <cstddef>
#include <optional>
#include <string>

#include "Base/Bytes.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class VantriScanStream {
public:
    static constexpr std::size_t maximumLineBytes = 4u << 20;
    static constexpr std::size_t maximumEventBytes = 4u << 20;
    // The failure of a scan that could not be opened or ended without a result.
    static constexpr const char* fetchFailedMessage = "Failed to fetch IL estimate. Please try again later.";
    // The failure of a line or an event beyond those bounds.
    static constexpr const char* tooLargeMessage = "The scan sent more data than Kovra reads.";

    // Reads the bytes; the scan's value as soon as an event yields one (the bytes after it are not
    // read). Throws the event's VantriError, or VantriError tooLargeMessage.
    std::optional<Json> feed(BytesView bytes);
    // The end of the stream: a last line without a line feed is dropped, the pending event is
    // handled once more, and no value then fails with fetchFailedMessage.
    Json finish();

private:
    std::optional<Json> line(BytesView bytes);
    std::optional<Json> dispatch();

    std::string event_ = "message";
    std::string data_; // the event's data lines joined by line feeds
    bool hasData_ = false;
    Bytes buffer_;
};

} // namespace kovra
