/*
 * Looks up record fields in loose JSON through coalesce(), on which number() and text() both build
 * before converting.
 */
#include "Vantri/VantriFields.hpp"

#include "Encoding/JS.hpp"

namespace kovra::VantriData {

const Json* coalesce(const Json* object, Keys keys)
{
    const Json* last = nullptr;
    for (std::string_view key : keys) {
        last = object ? object->find(key) : nullptr;
        // Zero, false and "" are values too and end the search; only absent or null moves on to
        // the next key.
        if (!JS::isNullish(last)) return last;
    }
    return last;
}

double number(const Json* object, Keys keys)
{
    return finiteOrZero(JS::number(coalesce(object, keys)));
}

std::string text(const Json* object, Keys keys, std::string_view fallback)
{
    const Json* value = coalesce(object, keys);
    return JS::isNullish(value) ? std::string(fallback) : JS::string(value);
}

} // namespace kovra::VantriData
