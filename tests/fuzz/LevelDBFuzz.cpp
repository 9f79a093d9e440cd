// LevelDB files are written by another program and may be damaged. The first byte picks which
// reader gets the rest: a table, a write-ahead log with its batches, a MANIFEST, or a block. Each
// must fail only with LevelDBError, never crash or exhaust memory.
#include <cstdlib>

#include "WalletImport/LevelDB.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const kovra::BytesView input(data + 1, size - 1);
    try {
        kovra::LevelDB::WorkingMap map;
        switch (data[0] % 4) {
        case 0:
            kovra::LevelDB::readTable(input, map);
            break;
        case 1:
            for (const auto& record : kovra::LevelDB::logRecords(input)) kovra::LevelDB::readWriteBatch(record, map);
            break;
        case 2:
            kovra::LevelDB::readManifest(input);
            break;
        default:
            if (input.size() >= 2) kovra::LevelDB::block(input, input[0], input[1]);
            kovra::LevelDB::blockEntries(input);
            break;
        }
        for (const auto& [key, record] : map.records())
            if (record.value && record.value->size() > input.size()) std::abort();
    } catch (const kovra::LevelDBError& error) {
        if (error.kind() != kovra::LevelDBError::Kind::corrupt) std::abort();
    }
    return 0;
}
