// libcrypto comes with the first digest, not with the program: a program built on the core does not
// name it among the libraries loaded before main, and works through it once asked.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "Crypto/Hashes.hpp"
#include "Encoding/Hex.hpp"

extern ElfW(Dyn) _DYNAMIC[];

namespace {

// The libraries this program's own dynamic section asks the loader for at start.
std::vector<std::string> librariesLoadedWithTheProgram()
{
    const char* names = nullptr;
    for (const ElfW(Dyn)* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_STRTAB) names = reinterpret_cast<const char*>(entry->d_un.d_ptr);
    std::vector<std::string> libraries;
    if (!names) return libraries;
    for (const ElfW(Dyn)* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_NEEDED) libraries.emplace_back(names + entry->d_un.d_val);
    return libraries;
}

} // namespace

TEST(OpenSslLibrary, IsNotLoadedWithTheProgramButOnFirstUse)
{
    const auto libraries = librariesLoadedWithTheProgram();
    ASSERT_FALSE(libraries.empty());
    for (const std::string& library : libraries) EXPECT_EQ(library.rfind("libcrypto", 0), std::string::npos) << library;

    // SHA-256 of "abc" (FIPS 180-2, appendix B.1), through the library loaded on demand.
    EXPECT_EQ(kovra::hex(kovra::Hashes::sha256(kovra::asBytes(std::string("abc")))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    void* loaded = ::dlopen("libcrypto.so.3", RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    if (loaded) ::dlclose(loaded);
}
