#pragma once
// The portal's memory of everything but holdings: support tickets and uploaded attachments,
// announcement read marks, feedback answers, saved scans, submitted e-mail addresses, reported
// refund transactions and the scripted outcomes of coming scans. It starts from the seed's
// "portalServices" and changes as requests arrive, until reset. Safe from any thread: every change
// runs under the desk's lock.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Encoding/Json.hpp"
#include "Seed.hpp"

namespace kovra::standin {

class PortalDesk {
public:
    // The desk: {"tickets": [...], "attachments": {id: record}, "reads": {wallet: {id: time}},
    // "published": [announcements added while running],
    // "feedback": {wallet: earlier answers to the survey}, "scans": {wallet: record}, "emails": [...],
    // "refunds": [hashes], "scanScript": [outcomes]}.
    using Edit = std::function<void(Json& desk, uint64_t& nextId)>;
    // An uploaded file's bytes.
    using File = SeedFile;

    explicit PortalDesk(const SeedPortalServices& seed);

    // Runs the edit under the lock; nextId gives fresh identifiers.
    void edit(const Edit& edit);
    Json read();
    void storeFile(const std::string& id, File file);
    std::optional<File> file(const std::string& id);
    // Back to the seed.
    void reset();

private:
    Json fresh() const;

    const SeedPortalServices& seed_;
    std::mutex mutex_;
    Json desk_;
    std::map<std::string, File> files_;
    uint64_t nextId_ = 1;
};

} // namespace kovra::standin
