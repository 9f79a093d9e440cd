#pragma once
// Keccak-256 from our module libkovra_keccak.so (Crypto++ inside), opened the first time a hash is
// asked for rather than with the program. Where the module lives is never taken from the
// environment or the current folder: beside the running executable, else where the build put it.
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

    // The module of the running program (see modulePath), opened once for the whole process.
    static const KeccakLibrary& shared();
    // The module beside `executable` when there is one (an installed program), else builtModule().
    static std::filesystem::path modulePath(const std::filesystem::path& executable);
    // Where this build put the module.
    static std::filesystem::path builtModule();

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
