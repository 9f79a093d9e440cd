#include "Storage/ElectronStoreFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Crypto/CryptoError.hpp"
#include "Storage/AtomicFile.hpp"
#include "Storage/FileError.hpp"
#include "Storage/PrivateFolders.hpp"

namespace kovra {

namespace {

const JsonParseOptions fileOptions{};

std::vector<std::string_view> components(std::string_view keyPath)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = keyPath.find('.');
        parts.push_back(keyPath.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        keyPath.remove_prefix(dot + 1);
    }
}

bool onlyWhitespace(std::string_view text)
{
    return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// Containers from the value down to its deepest leaf.
std::size_t depth(const Json& value)
{
    std::size_t deepest = 0;
    if (const auto* array = value.array())
        for (const auto& element : *array) deepest = std::max(deepest, depth(element));
    else if (const auto* object = value.object())
        for (const auto& member : *object) deepest = std::max(deepest, depth(member.value));
    else return 0;
    return deepest + 1;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Closing can report the failure of a delayed write, so a save checks it.
    int close() noexcept
    {
        int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// The whole file, or none when it does not exist. Reads one byte past the parser's limit so that
// an oversized file fails in the parser instead of filling memory.
std::optional<std::string> readWhole(const std::filesystem::path& url)
{
    Descriptor file(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        // No file can be there (a missing folder, or a file where a folder should be).
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw FileError("cannot read", url, errno);
    }
    std::string content;
    char buffer[65536];
    while (content.size() <= fileOptions.maxBytes) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot read", url, errno);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

void createFolder(const std::filesystem::path& folder, const std::filesystem::path& file)
{
    std::error_code error;
    if (!PrivateFolders::create(folder, error)) throw FileError("cannot save", file, error.value());
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& file)
{
    while (!bytes.empty()) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot save", file, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void syncFolder(const std::filesystem::path& folder, const std::filesystem::path& file)
{
    Descriptor handle(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() < 0 || ::fsync(handle.get()) != 0) throw FileError("cannot save", file, errno);
}

void walk(const Json& value, const std::string& path, std::map<std::string, Json>& out)
{
    if (const auto* object = value.object()) {
        for (const auto& member : *object)
            walk(member.value, path.empty() ? member.key : path + "." + member.key, out);
        return;
    }
    out[path] = value;
}

} // namespace

ElectronStoreFile::ElectronStoreFile(std::filesystem::path url)
    : url_(std::move(url))
    , root_(Json::emptyObject())
{
    auto content = readWhole(url_);
    if (!content || onlyWhitespace(*content)) return;
    Json parsed = Json::parse(*content, fileOptions);
    if (!parsed.isObject()) throw CryptoError::badFormat(url_.filename().string() + " is not a JSON object");
    root_ = std::move(parsed);
}

const Json* ElectronStoreFile::find(std::string_view keyPath) const
{
    // Walked in place, without a list of components: every settings read comes through here.
    const Json* node = &root_;
    for (;;) {
        const auto dot = keyPath.find('.');
        node = node->isObject() ? node->find(keyPath.substr(0, dot)) : nullptr;
        if (!node || dot == std::string_view::npos) return node;
        keyPath.remove_prefix(dot + 1);
    }
}

std::optional<Json> ElectronStoreFile::value(std::string_view keyPath) const
{
    const Json* node = find(keyPath);
    if (!node) return std::nullopt;
    return *node;
}

void ElectronStoreFile::set(std::string_view keyPath, Json value)
{
    auto parts = components(keyPath);
    // Refused before anything changes: a value that cannot be written would make every later
    // save fail, and one nested too deeply would make the file unreadable at the next start.
    // Texts, Booleans and null always can be (and the stores' values are megabytes of text).
    if (value.isNumber() || value.isArray() || value.isObject()) (void)value.dump();
    if (parts.size() + depth(value) > fileOptions.maxDepth) throw JsonError("invalid JSON: nesting too deep");

    // Two keys whose dots nest one into the other (token tables on "https://rpc.example" and
    // "https://rpc.example.com") would otherwise replace each other's values without a word.
    const Json* node = &root_;
    for (std::size_t i = 0; i + 1 < parts.size() && node; ++i) {
        node = node->find(parts[i]);
        if (node && !node->isObject()) {
            std::string crossed(keyPath.substr(0, static_cast<std::size_t>(parts[i].data() + parts[i].size() - keyPath.data())));
            throw KeyPathError("cannot save \"" + std::string(keyPath) + "\": \"" + crossed + "\" already holds another value");
        }
    }
    if (node) {
        const Json* member = node->find(parts.back());
        const JsonObject* group = member ? member->object() : nullptr;
        if (group && !group->empty() && !value.isObject())
            throw KeyPathError("cannot save \"" + std::string(keyPath) + "\": other values are stored under it");
    }

    if (parts.size() == 1 && !kept(parts.front())) {
        // The replaced value itself is kept, moved rather than copied: the history runs to megabytes.
        Json* old = root_.object()->find(parts.front());
        untouched_.push_back({std::string(parts.front()), old ? std::optional<Json>(std::move(*old)) : std::nullopt});
    } else {
        keep(parts.front());
    }
    Json* parent = &root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Json* child = parent->object()->find(parts[i]);
        if (!child) child = &parent->object()->set(std::string(parts[i]), Json::emptyObject());
        parent = child;
    }
    parent->object()->set(std::string(parts.back()), std::move(value));
}

void ElectronStoreFile::remove(std::string_view keyPath)
{
    auto parts = components(keyPath);
    if (!root_.object()->contains(parts.front())) return;
    keep(parts.front());
    Json* node = &root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        node = node->object()->find(parts[i]);
        if (!node || !node->isObject()) return;
    }
    node->object()->erase(parts.back());
}

void ElectronStoreFile::removeWithEmptyParents(std::string_view keyPath)
{
    auto parts = components(keyPath);
    const std::size_t leaf = parts.size();
    while (!parts.empty()) {
        std::string path;
        for (std::size_t i = 0; i < parts.size(); ++i) path.append(i ? "." : "").append(parts[i]);
        const Json* node = find(path);
        if (parts.size() < leaf) {
            // A parent: removed only once nothing is left in it.
            const JsonObject* members = node ? node->object() : nullptr;
            if (!members || !members->empty()) return;
        }
        remove(path);
        parts.pop_back();
    }
}

void ElectronStoreFile::removeAll()
{
    if (!untouchedRoot_) {
        undo();
        untouchedRoot_ = std::move(root_);
    }
    root_ = Json::emptyObject();
}

bool ElectronStoreFile::kept(std::string_view member) const
{
    if (untouchedRoot_) return true;
    for (const auto& entry : untouched_)
        if (entry.member == member) return true;
    return false;
}

void ElectronStoreFile::keep(std::string_view member)
{
    if (kept(member)) return;
    // Only the member about to change is copied, never the whole content.
    const Json* value = root_.object()->find(member);
    untouched_.push_back({std::string(member), value ? std::optional<Json>(*value) : std::nullopt});
}

void ElectronStoreFile::undo()
{
    if (untouchedRoot_) {
        root_ = std::move(*untouchedRoot_);
        untouchedRoot_.reset();
    }
    for (auto entry = untouched_.rbegin(); entry != untouched_.rend(); ++entry) {
        if (entry->value) root_.object()->set(std::move(entry->member), std::move(*entry->value));
        else root_.object()->erase(entry->member);
    }
    untouched_.clear();
}

std::map<std::string, Json> ElectronStoreFile::entries() const
{
    std::map<std::string, Json> out;
    walk(root_, {}, out);
    return out;
}

void ElectronStoreFile::save()
{
    try {
        write();
    } catch (...) {
        undo();
        throw;
    }
    untouched_.clear();
    untouchedRoot_.reset();
}

void ElectronStoreFile::write() const
{
    const auto folder = url_.parent_path();
    const std::string text = root_.dumpPretty();
    if (text.size() > fileOptions.maxBytes) throw FileError("cannot save", url_, EFBIG);
    createFolder(folder, url_);

    std::string temporary = AtomicFile::temporaryTemplate(url_).string();
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) throw FileError("cannot save", url_, errno);
    try {
        if (::fchmod(file.get(), 0600) != 0) throw FileError("cannot save", url_, errno);
        writeAll(file.get(), text, url_);
        if (::fsync(file.get()) != 0 || file.close() != 0) throw FileError("cannot save", url_, errno);
        if (::rename(temporary.c_str(), url_.c_str()) != 0) throw FileError("cannot save", url_, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder, url_);
}

} // namespace kovra
