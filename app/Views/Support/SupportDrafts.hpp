#pragma once
// The files chosen for a new ticket or a reply: each is checked, read and uploaded on a worker at
// once, one after another per pick, and shown as a draft until the text is sent with the records
// the portal gave back. One list per form; every change applies by draft id to the list as it is
// now, so picks that overlap and removals during a pick keep each draft once, and the limit of
// three counts the files of picks still running.
//
// Main thread only. An upload that has started runs to its end when the list goes; its answer is
// then dropped.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "Encoding/Json.hpp"

namespace kovra {

class VantriClient;

struct DraftAttachment {
    QString id;       // fresh for each chosen file
    QString filename; // the file's last path component, shown as plain text
    // None while the upload runs; then the portal's record, which always holds a "filename".
    std::optional<JsonObject> uploaded;
};

class SupportDrafts : public QObject {
    Q_OBJECT
public:
    // The client is read once per pick, when it starts; none makes every file fail.
    using ClientSource = std::function<std::shared_ptr<VantriClient>()>;
    explicit SupportDrafts(ClientSource client, QObject* parent = nullptr);

    // Checks, reads and uploads the files (absolute paths, in the panel's order). Refuses the
    // whole pick with "You can attach up to 3 files." when it would pass the limit.
    void pick(const QStringList& paths);
    // Drops an uploaded draft; one still uploading stays.
    void remove(const QString& id);
    // After a send: no drafts, and the message gone.
    void clear();

    const std::vector<DraftAttachment>& drafts() const { return drafts_; }
    bool uploading() const;
    // The uploaded records, in list order, leaving out drafts still uploading.
    JsonArray records() const;
    // The last problem of a pick ("" for none).
    const QString& error() const { return error_; }
    void setError(const QString& message);

    // The bytes of an attachment file, or a refusal in the user's words. The path is resolved and
    // must name a regular file of at most SupportFormat::maxBytes bytes before anything is read;
    // then at most one byte more than the limit is read, so a file that grew is refused too.
    struct FileRead {
        std::optional<std::string> bytes;
        QString refusal;
    };
    static FileRead readFile(const std::string& path, const QString& name);

signals:
    void changed();

private:
    struct Step;
    void apply(const Step& step);

    ClientSource client_;
    std::vector<DraftAttachment> drafts_;
    QString error_;
    // Files of running picks that have neither become drafts nor been refused yet.
    std::size_t pending_ = 0;
};

} // namespace kovra
