#pragma once
// An update's file: downloaded to the cache folder, checked against the Ed25519 signature of the
// feed with the bundle's public key before it is staged, and installed by atomically replacing the
// executable. A bad or missing signature is an error and nothing is staged or installed. Blocks;
// run on a worker thread.
#include <filesystem>
#include <memory>

#include "Base/Bytes.hpp"
#include "Update/UpdateFeed.hpp"

namespace kovra {

class URLSession;

namespace UpdatePackage {

// Downloads the entry's file into `cacheFolder`, verifies it and stages it as
// "kovra-<version>" (mode 0755); gives the staged file. Throws UpdateError: downloadFailed,
// badSignature (the partial file is removed).
std::filesystem::path downloadAndStage(URLSession& session, const UpdateFeedEntry& entry, BytesView publicKey,
                                       const std::filesystem::path& cacheFolder);

// Whether the file holds exactly what `signature` signs.
bool verify(const std::filesystem::path& file, BytesView signature, BytesView publicKey);

// Verifies the staged file again, then replaces `executable` with it atomically (a copy beside
// the executable, synced, renamed over it). Throws UpdateError: badSignature, installFailed.
void install(const std::filesystem::path& staged, BytesView signature, BytesView publicKey,
             const std::filesystem::path& executable);

} // namespace UpdatePackage
} // namespace kovra
