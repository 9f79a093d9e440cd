#pragma once
// Keccak-256 from our module libkovra_keccak.so (over the system's Crypto++), opened the first time
// a hash is asked for rather than with the program. The program carries the module's bytes and
// opens them from an anonymous file in memory (through /proc/self/fd): the module itself is never
// looked up on disk, and an update that replaces the executable brings its module with it. The
// Crypto++ library it needs is found as the program's other libraries are.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "Base/Bytes.hpp"
#include "Base/LazyLibrary.hpp"
#include "Crypto/Hashes.hpp"

namespace kovra {

class KeccakLibrary {
public:
    // The module at `module`, an absolute path; nothing is opened yet.
    explicit KeccakLibrary(std::filesystem::path module);
    KeccakLibrary(const KeccakLibrary&) = delete;
    KeccakLibrary& operator=(const KeccakLibrary&) = delete;

    // Keccak-256 of `data`. Throws CryptoError (failed) when the module cannot be loaded or does not
    // compute: a hash is never made up. Any thread.
    Hash256 hash(BytesView data) const;

    // The module this program carries, opened once for the whole process.
    static const KeccakLibrary& shared();
    // A path that opens the carried module (an anonymous file in memory), or empty when it cannot
    // be made.
    static std::filesystem::path embeddedModule();

private:
    using Digest = int (*)(const uint8_t*, std::size_t, uint8_t*);
    Digest digest() const;

    const std::string path_;
    const LazyLibrary library_; // holds path_.c_str()
    mutable std::once_flag lookedUp_;
    mutable Digest digest_ = nullptr;
    mutable std::string failure_;
};

} // namespace kovra
