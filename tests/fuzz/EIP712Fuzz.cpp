// Typed data arrives as JSON from web back ends ({types, domain, primaryType, message}). Hashing
// any document must end in a digest or a TypedDataError, never a crash or a runaway recursion.
#include <string_view>

#include "Encoding/Json.hpp"
#include "Signing/EIP712.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kovra;
    try {
        Json document = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        const Json* types = document.find("types");
        const Json* domain = document.find("domain");
        const Json* primary = document.find("primaryType");
        const Json* message = document.find("message");
        if (!types || !domain || !domain->object() || !primary || !primary->string() || !message) return 0;
        EIP712 typed(*domain->object(), EIP712::typesFromJson(*types));
        typed.digest(*primary->string(), *message);
        EIP712::encodeType(*primary->string(), typed.types());
    } catch (const JsonError&) {
    } catch (const EIP712::TypedDataError&) {
    }
    return 0;
}
