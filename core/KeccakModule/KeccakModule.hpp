#pragma once
// The C interface of libkovra_keccak.so, our own small module over Crypto++'s Keccak-256. The
// program opens it on first use (Crypto/KeccakLibrary.hpp) instead of linking Crypto++, whose
// tens of thousands of relocations the loader would otherwise resolve before the first window.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes Keccak-256 (Ethereum's padding 0x01) of the `size` bytes at `data` into the 32 bytes at
// `digest`. Returns 0 when done, anything else when the hash could not be computed.
int kovra_keccak256(const uint8_t* data, size_t size, uint8_t* digest);

#ifdef __cplusplus
}
#endif
