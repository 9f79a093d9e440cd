/*
 * Keeps the staged release and the list of installed ones in memory, backed by one JSON file. The
 * constructor loads the file once; after that, questions are answered from memory, and each change
 * updates memory first and then rewrites the whole file through save. A false result therefore
 * means that the change holds for this object but did not reach the disk.
 */
#include "Update/UpdateRecord.hpp"

#include <algorithm>

#include "Encoding/Hex.hpp"
#include "Encoding/Json.hpp"
#include "Storage/AtomicFile.hpp"
#include "Storage/ElectronStoreFile.hpp"

namespace kovra {
namespace {

// Gives nothing for an entry without a text version or a 32-byte hash, the two fields that Release
// compares.
std::optional<UpdateRecord::Release> releaseOf(const Json* value)
{
    if (!value || !value->isObject()) return std::nullopt;
    const Json* version = value->find("version");
    const Json* digest = value->find("sha256");
    const Json* length = value->find("length");
    if (!version || !version->string() || !digest || !digest->string()) return std::nullopt;
    auto bytes = fromHex(*digest->string());
    // Must come before the copy below, which writes into an array of fixed size.
    if (!bytes || bytes->size() != 32) return std::nullopt;
    UpdateRecord::Release release;
    release.version = *version->string();
    std::copy(bytes->begin(), bytes->end(), release.sha256.begin());
    // A missing or unusable length becomes 0 and the entry is kept, since equality does not look
    // at the length.
    if (length) release.length = length->exactUInt64().value_or(0);
    return release;
}

// The counterpart of releaseOf; the keys and the hex form must stay the same in both.
Json jsonOf(const UpdateRecord::Release& release)
{
    Json value = Json::emptyObject();
    value.set("version", Json(release.version));
    value.set("sha256", Json(hex(release.sha256)));
    value.set("length", Json(static_cast<unsigned long long>(release.length)));
    return value;
}

} // namespace

UpdateRecord::UpdateRecord(std::filesystem::path folder) : file_(std::move(folder) / fileName)
{
    // A single bad list entry is skipped, while an exception empties both fields so that no
    // half-loaded record remains.
    try {
        ElectronStoreFile stored(file_);
        auto staged = stored.value("staged");
        staged_ = releaseOf(staged ? &*staged : nullptr);
        if (auto list = stored.value("installed"); list && list->array())
            for (const Json& item : *list->array())
                if (auto release = releaseOf(&item)) installed_.push_back(std::move(*release));
    } catch (const std::exception&) {
        staged_.reset();
        installed_.clear();
    }
}

bool UpdateRecord::wasInstalled(const Release& release) const
{
    return std::find(installed_.begin(), installed_.end(), release) != installed_.end();
}

bool UpdateRecord::setStaged(std::optional<Release> release)
{
    // An empty optional clears the staged release.
    staged_ = std::move(release);
    return save();
}

bool UpdateRecord::markInstalled(const Release& release)
{
    // Another release that is staged stays staged.
    if (staged_ && *staged_ == release) staged_.reset();
    if (!wasInstalled(release)) installed_.push_back(release);
    // New releases are appended, so the front holds the oldest: with 21 entries, the first one
    // goes.
    if (installed_.size() > installedLimit)
        installed_.erase(installed_.begin(), installed_.end() - static_cast<std::ptrdiff_t>(installedLimit));
    return save();
}

bool UpdateRecord::save() const
{
    Json root = Json::emptyObject();
    // Written as null when nothing is staged, which releaseOf reads back as no release.
    root.set("staged", staged_ ? jsonOf(*staged_) : Json(nullptr));
    JsonArray list;
    for (const auto& release : installed_) list.push_back(jsonOf(release));
    root.set("installed", Json(std::move(list)));
    return AtomicFile::write(file_, root.dumpPretty() + "\n", 0600);
}

} // namespace kovra
