#pragma once
// Replaces a small file whole: the text goes to a temporary file in the same folder, is synced and
// renamed over the target, so a reader sees the old text or the new one, never half of it.
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kovra::AtomicFile {

// Creates missing parent folders (mode 0700); gives whether the new text is in place and its
// folder synced (nothing is left behind when it is not).
bool write(const std::filesystem::path& file, std::string_view text, mode_t mode);

// The same without waiting for the disk, for a file that is made again from others when lost:
// after a crash it may hold the old text, the new one, or nothing readable, never a mix of both.
bool writeUnsynced(const std::filesystem::path& file, std::string_view text, mode_t mode);

// The temporary file's template: ".<name>.XXXXXX" in the file's folder, the X's becoming mkstemp's
// letters and digits. A process killed before the rename leaves that file behind (LeftoverCopies).
std::filesystem::path temporaryTemplate(const std::filesystem::path& file);
// Whether `name` is the name of such a temporary file of the file named `fileName`.
bool isTemporaryOf(std::string_view fileName, std::string_view name);

// The same for a file the user chose (an export) in a folder that exists: a failure throws
// FileError "Could not save <name>: <the system's reason>", and the file is then as it was.
void replace(const std::filesystem::path& file, std::string_view text, mode_t mode);

} // namespace kovra::AtomicFile
