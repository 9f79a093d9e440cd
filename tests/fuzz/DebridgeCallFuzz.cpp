// deBridge's call data comes from a service the wallet does not control: its reader must never
// read past the end, allocate what a length word claims, or crash, and a call it reads must fit
// the bytes it was read from. Every failure is the reader's SwapError.
#include <cstdlib>

#include "Swap/DebridgeCall.hpp"
#include "Swap/SwapError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The known selectors first, so the fuzzer reaches the argument readers from the start.
    static constexpr uint8_t selectors[][4] = {{0xfb, 0xe1, 0x6c, 0xa7}, {0xb9, 0x30, 0x37, 0x01}, {0x4d, 0x81, 0x60, 0xba}};
    kovra::Bytes call(data, data + size);
    if (size > 0 && data[0] < 3) {
        const uint8_t* selector = selectors[data[0]];
        call.erase(call.begin());
        call.insert(call.begin(), selector, selector + 4);
    }
    try {
        const kovra::DebridgeCall::Reading reading = kovra::DebridgeCall::read(call);
        if (reading.order && (reading.order->receiver.size() > call.size() || reading.order->externalCall.size() > call.size()))
            std::abort();
        if (reading.swap && reading.swap->targetData.size() > call.size()) std::abort();
        kovra::DebridgeCall::Expected expected;
        expected.destinationChainId = 1;
        kovra::DebridgeCall::check(reading, expected);
    } catch (const kovra::SwapError&) {
    }
    return 0;
}
