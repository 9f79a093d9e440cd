// Snappy blocks come from another program's LevelDB files. decompress must fail only with
// LevelDBError, never crash, and never return more than its preamble allows.
#include <cstdlib>

#include "WalletImport/LevelDB.hpp"
#include "WalletImport/Snappy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        kovra::Bytes out = kovra::Snappy::decompress(kovra::BytesView(data, size));
        if (out.size() > kovra::Snappy::maxLength) std::abort();
    } catch (const kovra::LevelDBError& error) {
        if (error.kind() != kovra::LevelDBError::Kind::corrupt) std::abort();
    }
    return 0;
}
