#include "KeccakModule/KeccakModule.hpp"

#include <cryptopp/keccak.h>

// The one symbol the module exports; nothing of Crypto++ leaves it (hidden visibility, C linkage,
// no exception crosses the boundary).
extern "C" __attribute__((visibility("default"))) int kovra_keccak256(const uint8_t* data, size_t size,
                                                                     uint8_t* digest)
{
    try {
        CryptoPP::Keccak_256().CalculateDigest(digest, data, size);
        return 0;
    } catch (...) {
        return 1;
    }
}
