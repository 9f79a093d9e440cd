/*
 * Holds one JSON desk shared by all wallets, with the uploaded files in a map beside it. The
 * constructor and reset both build the desk through fresh, so a reset desk equals a new one.
 */
#include "PortalDesk.hpp"

namespace kovra::standin {

// fresh reads seed_, so seed_ must stay declared before desk_; the seed must outlive this object.
PortalDesk::PortalDesk(const SeedPortalServices& seed) : seed_(seed), desk_(fresh()), files_(seed.supportFiles) {}

Json PortalDesk::fresh() const
{
    Json desk = Json::emptyObject();
    desk.set("tickets", Json(seed_.tickets));
    desk.set("attachments", seed_.supportAttachments);
    desk.set("reads", Json::emptyObject());
    desk.set("published", Json::emptyArray());
    // The one survey cycle's answers by wallet, the seeded ones first.
    const Json* submissions = seed_.feedback.isObject() ? seed_.feedback.find("submissions") : nullptr;
    desk.set("feedback", submissions ? *submissions : Json::emptyObject());
    Json scans = Json::emptyObject();
    for (const auto& [wallet, record] : seed_.scanCache) scans.set(wallet, record);
    desk.set("scans", std::move(scans));
    desk.set("emails", Json::emptyArray());
    desk.set("refunds", Json::emptyArray());
    desk.set("scanScript", Json::emptyArray());
    return desk;
}

void PortalDesk::edit(const Edit& edit)
{
    std::lock_guard lock(mutex_);
    edit(desk_, nextId_);
}

Json PortalDesk::read()
{
    std::lock_guard lock(mutex_);
    return desk_;
}

void PortalDesk::storeFile(const std::string& id, File file)
{
    std::lock_guard lock(mutex_);
    // Storing under an id already in use replaces the earlier file.
    files_[id] = std::move(file);
}

std::optional<PortalDesk::File> PortalDesk::file(const std::string& id)
{
    std::lock_guard lock(mutex_);
    auto found = files_.find(id);
    if (found == files_.end()) return std::nullopt;
    // The caller gets a copy, which stays valid after a later store or reset.
    return found->second;
}

void PortalDesk::reset()
{
    std::lock_guard lock(mutex_);
    // Desk, files and counter go back under one lock, so no request sees a mix of old and seeded
    // state.
    desk_ = fresh();
    files_ = seed_.supportFiles;
    nextId_ = 1;
}

} // namespace kovra::standin
