// The Json reader takes answers of web services and stored files. It must never crash, and what
// it accepts must print and read back to the same value, in both printed forms.
#include <cstdlib>
#include <string_view>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kovra::Json value;
    try {
        value = kovra::Json::parse(text, {.allowFragments = true, .maxDepth = 64});
    } catch (const kovra::JsonError&) {
        return 0;
    }
    auto compact = value.dump();
    if (kovra::Json::parse(compact, {.allowFragments = true}) != value) std::abort();
    // The pretty form sorts names, so it reads back to itself rather than to the original order.
    auto pretty = value.dumpPretty();
    if (kovra::Json::parse(pretty, {.allowFragments = true}).dumpPretty() != pretty) std::abort();
    // The loose readers accept every value.
    (void)kovra::JS::string(value);
    (void)kovra::JS::number(value);
    (void)kovra::JS::dateMs(value);
    if (auto* object = value.object())
        for (const auto& member : *object)
            if (object->find(member.key) == nullptr) std::abort();
    return 0;
}
