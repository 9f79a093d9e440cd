// OrderedJSON reads any text; what it accepts prints to compact JSON that reads back to the same
// text. The key-order scanner and the strict reader see the same bytes and must not crash either.
#include <cstdlib>
#include <string_view>

#include "Encoding/JSONKeyOrder.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/OrderedJSON.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)kovra::JSONKeyOrder::keys(kovra::BytesView(data, size));
    (void)kovra::JSONKeyOrder::keys(kovra::BytesView(data, size), "data");
    try {
        auto value = kovra::OrderedJSON::parse(text);
        auto printed = value.stringified();
        if (kovra::OrderedJSON::parse(printed).stringified() != printed) std::abort();
        // Printed text is strict JSON that the Json reader accepts too, with the same members.
        auto strict = kovra::Json::parse(printed, {.allowFragments = true});
        if (kovra::OrderedJSON::parse(strict.dump()).stringified() != printed) std::abort();
    } catch (const kovra::OrderedJSON::ParseError&) {
    }
    return 0;
}
