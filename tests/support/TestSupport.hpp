#pragma once
// Small helpers shared by the test executables.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Encoding/Hex.hpp"
#include "Settings/BundleFile.hpp"

namespace kovra::test {

// Hex text of a fixture to bytes; a typo in a table fails loudly instead of testing nothing.
inline Bytes unhex(std::string_view text)
{
    auto bytes = fromHex(text);
    if (!bytes) throw std::invalid_argument("bad hex in test table: " + std::string(text));
    return *bytes;
}

// One word of ABI-encoded data: the hex digits (no 0x) left-padded with zeros to 64.
inline std::string abiWord(std::string_view hexDigits)
{
    if (hexDigits.size() > 64) throw std::invalid_argument("ABI word longer than 32 bytes: " + std::string(hexDigits));
    return std::string(64 - hexDigits.size(), '0') + std::string(hexDigits);
}

template <typename Container>
std::string hexOf(const Container& bytes)
{
    return hex(BytesView(bytes.data(), bytes.size()));
}

// The what() of the exception a call throws, or "<no error>": tests compare user-facing texts.
template <typename F>
std::string errorOf(F&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeFile(const std::filesystem::path& file, std::string_view text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// Reads the bundle settings from `file` for the life of the object, then from what was chosen
// before. The environment stays untouched: other threads of the test may be reading it.
class ScopedBundleFile {
public:
    explicit ScopedBundleFile(std::optional<std::filesystem::path> file) : before_(BundleSettings::usedFile())
    {
        BundleSettings::useFile(std::move(file));
    }
    ~ScopedBundleFile() { BundleSettings::useFile(before_); }
    ScopedBundleFile(const ScopedBundleFile&) = delete;
    ScopedBundleFile& operator=(const ScopedBundleFile&) = delete;

private:
    std::optional<std::filesystem::path> before_;
};

// Sets an environment variable for the life of the object and restores it afterwards. Only where
// no other thread runs: setenv may move the environment under a reader.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (hadOld_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// Sets the process locale (LC_ALL) for the scope: data texts must not follow it.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)), ok_(std::setlocale(LC_ALL, name) != nullptr) {}
    ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_;
};

} // namespace kovra::test
