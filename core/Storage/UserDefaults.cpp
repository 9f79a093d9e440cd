/*
 * Loads a JSON object from its file once, in the constructor, then answers every read from the
 * copy in memory. Each change edits that copy and hands the whole of it to save() while the mutex
 * is still held, so save() takes no lock of its own. How the load went decides for the rest of the
 * run whether save() writes at all.
 */
#include "Storage/UserDefaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "Storage/AtomicFile.hpp"
#include "Storage/PlatformPaths.hpp"

namespace kovra {
namespace {

// 4 × 1,048,576 = 4,194,304 bytes; a file of exactly that size is still read, one byte more counts
// as unreadable.
constexpr std::uintmax_t maximumFileBytes = 4u << 20;

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file))
    , root_(Json::emptyObject())
{
    std::error_code error;
    // A missing file is a normal first start: the object stays empty and saving stays on. When the
    // check itself fails, nobody knows what is there, so saving is turned off.
    if (!std::filesystem::exists(file_, error)) {
        writable_ = !error;
        return;
    }
    try {
        if (std::filesystem::file_size(file_) > maximumFileBytes) throw std::runtime_error("too large");
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A failed open shows up here, as the stream's fail state.
        if (!in) throw std::runtime_error("unreadable");
        Json parsed = Json::parse(text.str());
        if (!parsed.isObject()) throw std::runtime_error("not an object");
        // Replaced only after parsing and the object check, so a failed load leaves the empty
        // object from the initialiser.
        root_ = std::move(parsed);
    } catch (const std::exception&) {
        writable_ = false;
    }
}

bool UserDefaults::persists() const
{
    return writable_; // set once, by the constructor
}

UserDefaults& UserDefaults::standard()
{
    return *sharedStandard();
}

std::shared_ptr<UserDefaults> UserDefaults::sharedStandard()
{
    // Initialised once even when several threads come first together; the path is worked out at
    // that moment and kept.
    static const auto defaults = std::make_shared<UserDefaults>(
        PlatformPaths::userFolder(PlatformPaths::UserFolder::applicationSupport) / "com.vantri.kovra-desktop"
        / "user-defaults.json");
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
    // Held through save(), so that files are written in the order of the changes.
    std::lock_guard lock(mutex_);
    root_.set(std::string(key), std::move(value));
    save();
}

std::optional<std::vector<std::string>> UserDefaults::stringList(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const Json* found = root_.find(key);
    const JsonArray* items = found ? found->array() : nullptr;
    if (!items) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(items->size());
    for (const Json& item : *items) {
        const std::string* text = item.string();
        // One item of another type voids the whole list: ["a", 1] gives none, not ["a"].
        if (!text) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

void UserDefaults::setStringList(std::string_view key, const std::vector<std::string>& values)
{
    // No lock here: set() takes the mutex, which is not recursive.
    JsonArray items(values.begin(), values.end());
    set(key, Json(std::move(items)));
}

void UserDefaults::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    if (JsonObject* members = root_.object(); members && members->erase(key)) save();
}

std::size_t UserDefaults::removeWhere(const std::function<bool(std::string_view key)>& matches)
{
    std::lock_guard lock(mutex_);
    JsonObject* members = root_.object();
    if (!members) return 0;
    // Keys are collected first because erasing would disturb the loop over the members. The
    // predicate runs under the mutex, so it must not call back into this object.
    std::vector<std::string> doomed;
    for (const auto& member : *members)
        if (matches(member.key)) doomed.push_back(member.key);
    for (const auto& key : doomed) members->erase(key);
    if (!doomed.empty()) save();
    return doomed.size();
}

void UserDefaults::save()
{
    if (!writable_) return;
    try {
        // Readable and writable by the owner only. After a swallowed failure the next successful
        // save also carries the missed change, since the whole object is written.
        AtomicFile::write(file_, root_.dumpPretty() + "\n", 0600);
    } catch (const std::exception&) {
    }
}

} // namespace kovra
