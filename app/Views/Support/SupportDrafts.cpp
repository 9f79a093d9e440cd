/*
 * Takes files from a pick to uploaded records. pick() checks the limit and starts a worker, which
 * tests, reads and uploads the files in turn. The worker never touches the list: it posts a Step
 * for each event to the main thread, where apply() changes the list and emits changed(). A file
 * sends either one refusal, or an added step followed by uploaded or failed, matched by the
 * draft's id.
 */
#include "Views/Support/SupportDrafts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Vantri/SupportFormat.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"

namespace kovra {

// One change a pick's worker hands to the list, in the order it happened.
struct SupportDrafts::Step {
    enum class Kind { refused, added, failed, uploaded } kind;
    // Empty for a refusal, which never had a draft.
    QString id;
    QString filename;
    QString message;
    JsonObject record;
};

namespace {

QString failedUpload(const QString& name)
{
    return QStringLiteral("Failed to upload %1.").arg(name);
}

} // namespace

SupportDrafts::SupportDrafts(ClientSource client, QObject* parent) : QObject(parent), client_(std::move(client)) {}

SupportDrafts::FileRead SupportDrafts::readFile(const std::string& path, const QString& name)
{
    const QString tooLarge = name + QStringLiteral(" exceeds the 10MB limit.");
    std::error_code error;
    // Resolving links first lets a picked link work despite O_NOFOLLOW below; a link put in place
    // of the resolved file afterwards makes the open fail. Errors arrive in the code instead of
    // being thrown.
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    struct stat info {};
    if (error || ::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {std::nullopt, failedUpload(name)};
    if (static_cast<uint64_t>(info.st_size) > SupportFormat::maxBytes) return {std::nullopt, tooLarge};
    // Non-blocking and without following a link: what was checked may have been swapped since.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {std::nullopt, failedUpload(name)};
    // Repeats the check on the opened descriptor, which can no longer change to another file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {std::nullopt, failedUpload(name)};
    }
    // The extra byte tells a full file from an oversized one: exactly maxBytes passes, one more is
    // refused.
    std::string bytes(static_cast<std::size_t>(SupportFormat::maxBytes) + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // An interrupted read is tried again, and a short read just goes round the loop until the
        // end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {std::nullopt, failedUpload(name)};
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (filled > SupportFormat::maxBytes) return {std::nullopt, tooLarge};
    bytes.resize(filled);
    return {std::move(bytes), {}};
}

void SupportDrafts::pick(const QStringList& paths)
{
    if (paths.isEmpty()) return;
    // With one draft, one pending file and two new ones, the sum is 4, over the limit of 3, so
    // none of the new files starts.
    if (drafts_.size() + pending_ + static_cast<std::size_t>(paths.size()) > SupportFormat::maxAttachments) {
        setError(QStringLiteral("You can attach up to %1 files.").arg(SupportFormat::maxAttachments));
        return;
    }
    // Counted before the worker starts; each file gives its place back in apply(), when it is
    // refused or becomes a draft.
    pending_ += static_cast<std::size_t>(paths.size());
    // Fetched on the calling thread and then held by the worker, so the client outlives the
    // uploads of this pick.
    std::shared_ptr<VantriClient> client = client_ ? client_() : nullptr;
    QPointer<SupportDrafts> self(this);
    auto hand = [self](Step step) {
        // Posted to the application object because the list may be gone by then; the guarded
        // pointer is tested on the main thread. Queued calls also keep the steps in order.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, step = std::move(step)] {
                if (self) self->apply(step);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([paths, client, hand] {
        for (const QString& path : paths) {
            const QString name = QFileInfo(path).fileName();
            const std::string type = SupportFormat::mimeType(name.toStdString());
            if (!SupportFormat::acceptedTypes().contains(type)) {
                hand({Step::Kind::refused, {}, name, name + QStringLiteral(" is not a supported file type."), {}});
                continue;
            }
            FileRead read = readFile(path.toStdString(), name);
            if (!read.bytes) {
                hand({Step::Kind::refused, {}, name, read.refusal, {}});
                continue;
            }
            // Nothing was sent without a client: no draft may pretend otherwise.
            if (!client) {
                hand({Step::Kind::refused, {}, name, failedUpload(name), {}});
                continue;
            }
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Sent before the upload, so the draft shows, and uploading() is true, while it runs.
            hand({Step::Kind::added, id, name, {}, {}});
            try {
                const Json answer = client->uploadSupportAttachment(name.toStdString(), type, asBytes(*read.bytes), true);
                JsonObject record = answer.object() ? *answer.object() : JsonObject();
                // Covers a missing as well as an empty name in the answer.
                if (!JS::truthy(record.find("filename"))) record.set("filename", name.toStdString());
                hand({Step::Kind::uploaded, id, name, {}, std::move(record)});
            } catch (const VantriError& error) {
                const QString message = QString::fromStdString(std::string(Graphemes::trimWhitespace(error.message())));
                hand({Step::Kind::failed, id, name, message.isEmpty() ? failedUpload(name) : message, {}});
            } catch (...) {
                // An exception leaving a pool task would end the program, so anything else becomes
                // a failed step as well.
                hand({Step::Kind::failed, id, name, failedUpload(name), {}});
            }
        }
    });
}

void SupportDrafts::apply(const Step& step)
{
    auto found = std::find_if(drafts_.begin(), drafts_.end(), [&](const DraftAttachment& d) { return d.id == step.id; });
    switch (step.kind) {
    case Step::Kind::refused:
        --pending_;
        error_ = step.message;
        break;
    case Step::Kind::added:
        --pending_;
        // The place moves from pending_ to the list, so the sum that pick() tests stays the same.
        drafts_.push_back({step.id, step.filename, std::nullopt});
        break;
    case Step::Kind::failed:
        if (found != drafts_.end()) drafts_.erase(found);
        error_ = step.message;
        break;
    case Step::Kind::uploaded:
        // A draft cleared away meanwhile stays away.
        if (found == drafts_.end()) return;
        found->uploaded = step.record;
        break;
    }
    emit changed();
}

void SupportDrafts::remove(const QString& id)
{
    auto found = std::find_if(drafts_.begin(), drafts_.end(), [&](const DraftAttachment& d) { return d.id == id; });
    // An unknown id is ignored too, without a signal.
    if (found == drafts_.end() || !found->uploaded) return;
    drafts_.erase(found);
    emit changed();
}

// Leaves pending_ alone: files of running picks still report and count it down, and from zero the
// unsigned counter would wrap round.
void SupportDrafts::clear()
{
    drafts_.clear();
    error_.clear();
    emit changed();
}

bool SupportDrafts::uploading() const
{
    // False for an empty list.
    return std::any_of(drafts_.begin(), drafts_.end(), [](const DraftAttachment& d) { return !d.uploaded; });
}

JsonArray SupportDrafts::records() const
{
    JsonArray out;
    for (const DraftAttachment& d : drafts_)
        if (d.uploaded) out.push_back(Json(*d.uploaded));
    return out;
}

void SupportDrafts::setError(const QString& message)
{
    // Setting the same message again emits nothing, which spares the listeners a needless redraw.
    if (error_ == message) return;
    error_ = message;
    emit changed();
}

} // namespace kovra
