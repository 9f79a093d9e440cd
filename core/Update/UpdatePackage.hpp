#pragma once
// An update's file: downloaded to the cache folder, checked against the hash and length of the
// signed manifest (UpdateFeed) before it is staged, and installed by atomically replacing the
// executable. A file that does not match is an error and nothing is staged or installed. Blocks;
// run on a worker thread.
#include <filesystem>

#include "Update/UpdateFeed.hpp"

namespace kovra {

class URLSession;

namespace UpdatePackage {

// The staged file of a version in the cache folder: "kovra-<version>".
std::filesystem::path stagedFile(const std::filesystem::path& cacheFolder, const std::string& version);

// Downloads the entry's file into `cacheFolder`, checks it and stages it as stagedFile() (mode
// 0755); gives the staged file. Throws UpdateError: downloadFailed, badSignature (the partial file
// is removed).
std::filesystem::path downloadAndStage(URLSession& session, const UpdateFeedEntry& entry,
                                       const std::filesystem::path& cacheFolder);

// Whether the file holds exactly the signed length and hash.
bool matches(const std::filesystem::path& file, uint64_t length, const Hash256& sha256);

// Throws UpdateError(installFailed) unless a file can be created beside the executable (the
// install replaces it there): checked before anything is downloaded.
void checkInstallable(const std::filesystem::path& executable);

// Checks the staged file again, then replaces `executable` with it atomically (a copy beside the
// executable, synced, renamed over it). Throws UpdateError: badSignature, installFailed.
void install(const std::filesystem::path& staged, uint64_t length, const Hash256& sha256,
             const std::filesystem::path& executable);

} // namespace UpdatePackage
} // namespace kovra
