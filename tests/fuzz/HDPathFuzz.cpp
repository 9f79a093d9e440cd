// Derivation paths are text. Any text must give a key or a PathError naming the whole path.
#include <cstdlib>
#include <string>
#include <string_view>

#include "Keys/HDKey.hpp"
#include "Keys/Secp256k1.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kovra;
    static const HDKey master(asBytes("fuzzing seed of sixteen+ bytes"));
    if (size > 256) return 0; // each component costs a derivation
    std::string_view path(reinterpret_cast<const char*>(data), size);
    try {
        HDKey key = master.derive(path);
        if (!Secp256k1::isValidPrivateKey(key.privateKey())) std::abort();
    } catch (const HDKey::PathError& error) {
        if (error.path() != path) std::abort();
    }
    return 0;
}
