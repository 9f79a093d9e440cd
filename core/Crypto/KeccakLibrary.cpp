#include "Crypto/KeccakLibrary.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>

#include "Crypto/CryptoError.hpp"
#include "KeccakModule/KeccakModule.hpp"

namespace kovra {

extern const unsigned char kovraKeccakModule[];
extern const std::size_t kovraKeccakModuleSize;

KeccakLibrary::KeccakLibrary(std::filesystem::path module) : path_(module.string()), library_(path_.c_str()) {}

KeccakLibrary::Digest KeccakLibrary::digest() const
{
    std::call_once(lookedUp_, [this] {
        if (path_.empty()) {
            failure_ = "Keccak-256 is unavailable: its module could not be written to memory";
            return;
        }
        digest_ = library_.function<decltype(&kovra_keccak256)>("kovra_keccak256");
        if (digest_) return;
        // Why the open failed, else (dlerror() of this thread) why the lookup did.
        std::string reason = library_.failure();
        if (reason.empty()) {
            const char* lookup = ::dlerror();
            reason = lookup ? lookup : "cannot load " + path_;
        }
        failure_ = "Keccak-256 is unavailable: " + reason;
    });
    return digest_;
}

Hash256 KeccakLibrary::hash(BytesView data) const
{
    const Digest compute = digest();
    if (!compute) throw CryptoError::failed(failure_);
    Hash256 result;
    if (compute(data.data(), data.size(), result.data()) != 0)
        throw CryptoError::failed("Keccak-256 could not be computed");
    return result;
}

const KeccakLibrary& KeccakLibrary::shared()
{
    // Never destroyed: workers may still hash while the program's statics are torn down.
    static const KeccakLibrary* const library = new KeccakLibrary(embeddedModule());
    return *library;
}

std::filesystem::path KeccakLibrary::embeddedModule()
{
    // An anonymous file in memory holding the module this program carries, opened through its
    // descriptor: nothing on disk, and nothing outside the program, decides what is loaded. The
    // descriptor stays open for the process (the loader keeps its own mapping anyway).
    const int file = ::memfd_create("kovra-keccak", MFD_CLOEXEC);
    if (file < 0) return {};
    std::size_t written = 0;
    while (written < kovraKeccakModuleSize) {
        const ssize_t step = ::write(file, kovraKeccakModule + written, kovraKeccakModuleSize - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) {
            ::close(file);
            return {};
        }
        written += static_cast<std::size_t>(step);
    }
    return "/proc/self/fd/" + std::to_string(file);
}

} // namespace kovra
