#include "Crypto/KeccakLibrary.hpp"

#include <dlfcn.h>

#include <system_error>

#include "Crypto/CryptoError.hpp"
#include "KeccakModule/KeccakModule.hpp"

namespace kovra {

KeccakLibrary::KeccakLibrary(std::filesystem::path module) : path_(module.string()), library_(path_.c_str()) {}

KeccakLibrary::Digest KeccakLibrary::digest() const
{
    std::call_once(lookedUp_, [this] {
        digest_ = library_.function<decltype(&kovra_keccak256)>("kovra_keccak256");
        if (digest_) return;
        // dlerror() of this thread still holds why the open or the lookup just failed.
        const char* reason = ::dlerror();
        failure_ = "Keccak-256 is unavailable: " + (reason ? std::string(reason) : "cannot load " + path_);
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
    static const KeccakLibrary* const library = [] {
        std::error_code error;
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
        return new KeccakLibrary(error ? builtModule() : modulePath(executable));
    }();
    return *library;
}

std::filesystem::path KeccakLibrary::modulePath(const std::filesystem::path& executable)
{
    // A replaced executable reads as "…/kovra (deleted)"; only its folder counts.
    std::filesystem::path beside = executable.parent_path() / builtModule().filename();
    std::error_code error;
    return std::filesystem::exists(beside, error) ? beside : builtModule();
}

std::filesystem::path KeccakLibrary::builtModule()
{
    return KOVRA_KECCAK_MODULE;
}

} // namespace kovra
