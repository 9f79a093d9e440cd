#include "Storage/UserDefaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "Storage/PlatformPaths.hpp"

namespace kovra {
namespace {

constexpr std::uintmax_t maximumFileBytes = 4u << 20;

bool writeAtomically(const std::filesystem::path& file, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) ok = errno == EINTR;
        else written += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file))
    , root_(Json::emptyObject())
{
    std::error_code error;
    if (!std::filesystem::exists(file_, error)) {
        writable_ = !error;
        return;
    }
    try {
        if (std::filesystem::file_size(file_) > maximumFileBytes) throw std::runtime_error("too large");
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) throw std::runtime_error("unreadable");
        Json parsed = Json::parse(text.str());
        if (!parsed.isObject()) throw std::runtime_error("not an object");
        root_ = std::move(parsed);
    } catch (const std::exception&) {
        writable_ = false;
    }
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(PlatformPaths::userFolder(PlatformPaths::UserFolder::applicationSupport)
                                 / "com.vantri.kovra-desktop" / "user-defaults.json");
    return defaults;
}

std::optional<Json> UserDefaults::value(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    if (const Json* found = root_.find(key)) return *found;
    return std::nullopt;
}

double UserDefaults::number(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const Json* found = root_.find(key);
    return found ? found->number().value_or(0) : 0;
}

void UserDefaults::set(std::string_view key, Json value)
{
    std::lock_guard lock(mutex_);
    root_.set(std::string(key), std::move(value));
    save();
}

void UserDefaults::save()
{
    if (!writable_) return;
    try {
        writeAtomically(file_, root_.dumpPretty() + "\n");
    } catch (const std::exception&) {
    }
}

} // namespace kovra
