#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>
#include <vector>

#include "Crypto/CryptoError.hpp"
#include "Crypto/KeccakLibrary.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;

namespace {

constexpr const char* abcDigest = "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45";

// The file of a shared library this process has loaded: one that opens but lacks our function.
std::string libraryHolding(void* function)
{
    Dl_info info {};
    return ::dladdr(function, &info) && info.dli_fname ? info.dli_fname : "";
}

} // namespace

TEST(KeccakLibrary, TheCarriedModuleHashesFromManyThreadsAtOnce)
{
    const KeccakLibrary library(KeccakLibrary::embeddedModule());
    std::vector<std::string> digests(8);
    std::vector<std::thread> threads;
    for (auto& digest : digests)
        threads.emplace_back([&library, &digest] { digest = hexOf(library.hash(toBytes("abc"))); });
    for (auto& thread : threads) thread.join();
    for (const auto& digest : digests) EXPECT_EQ(digest, abcDigest);
}

// Without its module there is no Keccak-256: every call throws, none returns a made-up digest.
TEST(KeccakLibrary, AModuleThatCannotBeLoadedThrowsAtEveryCall)
{
    test::TempDir dir;
    test::writeFile(dir / "libkovra_keccak.so", "not a library");
    const std::string libc = libraryHolding(reinterpret_cast<void*>(&::dlopen));
    ASSERT_FALSE(libc.empty());
    struct Case {
        const char* what;
        std::filesystem::path module;
        std::string reason;
    };
    const Case cases[] = {
        {"missing", dir / "absent" / "libkovra_keccak.so", (dir / "absent" / "libkovra_keccak.so").string()},
        {"not a library", dir / "libkovra_keccak.so", (dir / "libkovra_keccak.so").string()},
        {"a library without the function", libc, "kovra_keccak256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeccakLibrary library(c.module);
        for (int call = 0; call < 2; ++call) {
            try {
                library.hash(toBytes("abc"));
                ADD_FAILURE() << "hashed without the module";
            } catch (const CryptoError& error) {
                EXPECT_EQ(error.kind(), CryptoError::Kind::failed);
                const std::string text = error.what();
                EXPECT_EQ(text.rfind("crypto failed: Keccak-256 is unavailable: ", 0), 0u) << text;
                EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            }
        }
    }
}

// The program opens the module it carries from memory: no file on disk, so nothing beside the
// program or in the build tree can stand in for it, and an update of the executable brings it.
TEST(KeccakLibrary, TheProgramOpensTheModuleItCarriesFromMemory)
{
    EXPECT_EQ(hexOf(KeccakLibrary::shared().hash(toBytes("abc"))), abcDigest);
    const std::string maps = test::readFile("/proc/self/maps");
    EXPECT_NE(maps.find("/memfd:kovra-keccak"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("libkovra_keccak.so"), std::string::npos) << maps;
}
