/*
 * Cuts an event stream arriving in arbitrary chunks into lines and gathers those into events until
 * one yields a value. feed() finds the line ends and keeps an unfinished line in buffer_; line()
 * sorts each whole line into the event's name or data, and a blank one goes to dispatch().
 * finish() belongs after the last feed(), when no value has come yet.
 */
#include "Vantri/VantriScanStream.hpp"

#include <algorithm>
#include <cstring>

#include "Encoding/Blanks.hpp"
#include "Encoding/UTF8.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"

namespace kovra {
namespace {

[[noreturn]] void tooLarge()
{
    throw VantriError(0, std::nullopt, VantriScanStream::tooLargeMessage);
}

// With "\r\n" line ends a blank line arrives as "\r"; it has to become empty here, or no event
// would be dispatched.
std::string_view trimCarriageReturns(std::string_view text)
{
    while (!text.empty() && text.front() == '\r') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<Json> VantriScanStream::feed(BytesView bytes)
{
    while (!bytes.empty()) {
        const auto* feedAt = static_cast<const uint8_t*>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t taken = feedAt ? static_cast<std::size_t>(feedAt - bytes.data()) : bytes.size();
        // Checked before anything is copied, so buffer_ never grows past the limit; a line of
        // exactly maximumLineBytes still passes.
        if (buffer_.size() + taken > maximumLineBytes) tooLarge();
        if (!feedAt) {
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
            return std::nullopt;
        }
        std::optional<Json> value;
        if (buffer_.empty()) {
            value = line(bytes.first(taken));
        } else {
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
            // Moved out and cleared first, so the next line starts from an empty buffer even
            // though a moved-from one has no promised content.
            Bytes whole = std::move(buffer_);
            buffer_.clear();
            value = line(whole);
        }
        if (value) return value;
        bytes = bytes.subspan(taken + 1);
    }
    return std::nullopt;
}

std::optional<Json> VantriScanStream::line(BytesView bytes)
{
    // Repaired per whole line, not per chunk, so a character split between two chunks stays
    // intact.
    const std::string decoded = UTF8::repaired(bytes);
    const std::string_view text = trimCarriageReturns(decoded);
    if (text.empty()) return dispatch();
    if (text.substr(0, 6) == "event:") {
        event_ = std::string(Blanks::trim(text.substr(6)));
    } else if (text.substr(0, 5) == "data:") {
        const std::string_view data = trimSpaces(text.substr(5));
        // The lines are joined as they come, so the budget counts the very bytes held.
        if (data_.size() + data.size() + (hasData_ ? 1 : 0) > maximumEventBytes) tooLarge();
        // Asks hasData_, not whether data_ is empty: an empty "data:" line followed by "data: x"
        // must give "\nx".
        if (hasData_) data_.push_back('\n');
        data_.append(data);
        hasData_ = true;
    }
    return std::nullopt;
}

std::optional<Json> VantriScanStream::dispatch()
{
    auto value = VantriClient::scanEvent(event_, data_);
    // Name and data belong to one event only; the next one starts unnamed, as "message".
    event_ = "message";
    data_.clear();
    hasData_ = false;
    return value;
}

Json VantriScanStream::finish()
{
    buffer_.clear();
    // Covers a stream that ends without the blank line after its last event.
    if (auto value = dispatch()) return *value;
    throw VantriError(0, std::nullopt, fetchFailedMessage);
}

} // namespace kovra
