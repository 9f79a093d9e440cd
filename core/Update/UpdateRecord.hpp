#pragma once
// What the updater remembers between runs, in "releases.json" of its cache folder: the release
// that is downloaded and staged, and the releases already installed, each by version and file
// hash. A release installed once is never fetched or installed again, whatever version the
// running program reports; a staged one is installed from its file without a second download.
// A record that cannot be read counts as empty (it holds nothing the user could lose).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Crypto/Hashes.hpp"

namespace kovra {

class UpdateRecord {
public:
    struct Release {
        std::string version;
        Hash256 sha256{};
        uint64_t length = 0;
        bool operator==(const Release& other) const
        {
            return version == other.version && sha256 == other.sha256;
        }
    };

    // At most this many installed releases are remembered, the newest last.
    static constexpr std::size_t installedLimit = 20;
    static constexpr const char* fileName = "releases.json";

    explicit UpdateRecord(std::filesystem::path folder);

    const std::optional<Release>& staged() const { return staged_; }
    bool wasInstalled(const Release& release) const;

    // Each writes the file at once; false when it could not be written.
    bool setStaged(std::optional<Release> release);
    bool markInstalled(const Release& release);

private:
    bool save() const;

    std::filesystem::path file_;
    std::optional<Release> staged_;
    std::vector<Release> installed_;
};

} // namespace kovra
