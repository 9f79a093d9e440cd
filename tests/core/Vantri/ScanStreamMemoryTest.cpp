// What the scan stream's reader holds, measured on the heap: an event's data is counted as the
// bytes it joins to, so a stream of empty data lines reaches the budget as soon as its line feeds
// do, and holds no more than that. A program of its own, since it counts every allocation.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "Vantri/VantriError.hpp"
#include "Vantri/VantriScanStream.hpp"

using namespace kovra;

namespace {

// Heap bytes taken while counting and not yet given back, and their peak.
std::atomic<bool> counting{false};
std::atomic<long long> held{0};
std::atomic<long long> peak{0};

// Each block carries its size, and whether it was counted, in front of what the caller gets.
struct Header {
    std::size_t size;
    bool counted;
    alignas(std::max_align_t) unsigned char padding[1];
};
constexpr std::size_t headerBytes = offsetof(Header, padding);

void startCounting()
{
    held = 0;
    peak = 0;
    counting = true;
}

} // namespace

void* operator new(std::size_t size)
{
    auto* header = static_cast<Header*>(std::malloc(headerBytes + std::max<std::size_t>(size, 1)));
    if (!header) throw std::bad_alloc();
    header->size = size;
    header->counted = counting.load();
    if (header->counted) {
        const long long now = held += static_cast<long long>(size);
        long long top = peak.load();
        while (now > top && !peak.compare_exchange_weak(top, now)) {
        }
    }
    return reinterpret_cast<unsigned char*>(header) + headerBytes;
}

void operator delete(void* pointer) noexcept
{
    if (!pointer) return;
    auto* header = reinterpret_cast<Header*>(static_cast<unsigned char*>(pointer) - headerBytes);
    if (header->counted) held -= static_cast<long long>(header->size);
    std::free(header);
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* pointer) noexcept { ::operator delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { ::operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { ::operator delete(pointer); }

TEST(ScanStreamMemory, EmptyDataLinesReachTheBudgetAsTheLineFeedsTheyJoinWith)
{
    const std::size_t budget = VantriScanStream::maximumEventBytes;
    std::string line = "data:\n";
    std::string lines;
    // The first data line adds no byte, each further one its joining line feed: budget + 1 lines
    // are exactly the budget.
    for (std::size_t i = 0; i <= budget; ++i) lines += line;
    std::string header = "event: result\n";

    VantriScanStream stream;
    startCounting();
    EXPECT_FALSE(stream.feed(asBytes(header)));
    EXPECT_FALSE(stream.feed(asBytes(lines)));
    std::string error;
    try {
        stream.feed(asBytes(line));
    } catch (const VantriError& refused) {
        error = refused.message();
    }
    counting = false;
    EXPECT_EQ(error, VantriScanStream::tooLargeMessage);
    // The data held its budget of line feeds as text, and the reader never held more than a few
    // times that (a growing text doubles its room), where one string per line held tens of times.
    EXPECT_LE(peak.load(), static_cast<long long>(3 * budget)) << "peak " << peak.load() << " bytes";
}

TEST(ScanStreamMemory, AnEventJustInsideTheBudgetIsRead)
{
    const std::size_t budget = VantriScanStream::maximumEventBytes;
    // "{"scan_results":" and "1}" with the line feeds of empty lines between them: budget bytes.
    const std::string open = "{\"scan_results\":", close = "1}";
    std::string text = "event: result\ndata: " + open + "\n";
    const std::size_t empties = budget - open.size() - close.size() - 1;
    for (std::size_t i = 0; i < empties; ++i) text += "data:\n";
    text += "data: " + close + "\n\n";
    VantriScanStream stream;
    startCounting();
    auto value = stream.feed(asBytes(text));
    counting = false;
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json(1));
    EXPECT_LE(peak.load(), static_cast<long long>(3 * budget)) << "peak " << peak.load() << " bytes";
}
