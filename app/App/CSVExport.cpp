/*
 * Builds the text and replaces the file in one pool task, so an exception from either step reaches
 * the failure callback as a sentence.
 */
#include "App/CSVExport.hpp"

#include <filesystem>

#include "App/KeyedTask.hpp"
#include "Base/UserSentence.hpp"
#include "Storage/AtomicFile.hpp"

namespace kovra::CSVExport {

void write(QObject* owner, const QString& file, std::function<std::string()> text, std::function<void()> saved,
           std::function<void(const std::string& reason)> failed, std::string_view fallbackReason)
{
    const std::filesystem::path path(file.toStdString());
    // The fallback is copied into a string because the caller's view may be gone when the task
    // fails.
    KeyedTask::once(
        owner,
        [path, text = std::move(text)] {
            AtomicFile::replace(path, text(), 0644);
            // KeyedTask refuses work that returns void.
            return true;
        },
        [saved = std::move(saved)](bool) { saved(); },
        [failed = std::move(failed), fallback = std::string(fallbackReason)](std::exception_ptr error) {
            failed(userSentence(error, fallback));
        });
}

} // namespace kovra::CSVExport
