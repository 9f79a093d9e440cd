// Attachment drafts over the stand-in's upload route: the limit, the bounded file checks, upload
// failures, the sign-in retry, and picks that overlap.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "SupportApp.hpp"
#include "Vantri/SupportFormat.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

class SupportDraftsTest : public SupportApp {
protected:
    void SetUp() override
    {
        SupportApp::SetUp();
        signIn(key0);
    }
    // Uploads as key0's requests, whom the set-up signs in.
    SupportDrafts drafts{[this] { return std::shared_ptr<VantriClient>(portalHost->vantri()->forWallet(key0.address)); }};
    QStringList names(const SupportDrafts& list) const
    {
        QStringList out;
        for (const DraftAttachment& d : list.drafts()) out << d.filename;
        return out;
    }
};

} // namespace

TEST_F(SupportDraftsTest, TheLimitCountsDraftsAndFilesOfRunningPicks)
{
    drafts.pick({file("a.png", 10), file("b.pdf", 10)});
    ASSERT_TRUE(until([&] { return settled(drafts, 2); }));
    const int sent = uploads();
    drafts.pick({file("c.txt", 10), file("d.txt", 10)});
    EXPECT_EQ(drafts.error(), "You can attach up to 3 files.");
    EXPECT_EQ(names(drafts), (QStringList{"a.png", "b.pdf"}));
    drafts.pick({file("c.txt", 10)});
    // While that one runs, another file would be the fourth.
    drafts.pick({file("d.txt", 10)});
    EXPECT_EQ(drafts.error(), "You can attach up to 3 files.");
    ASSERT_TRUE(until([&] { return settled(drafts, 3); }));
    EXPECT_EQ(uploads() - sent, 1);
    EXPECT_EQ(drafts.records().size(), 3u);
    EXPECT_EQ(*drafts.records()[2].find("filename"), Json("c.txt"));
}

TEST_F(SupportDraftsTest, SizesAreCheckedBeforeAnythingIsRead)
{
    ::mkfifo((dir.path() + "/pipe.png").toUtf8().constData(), 0600);
    std::filesystem::create_symlink("/dev/zero", (dir.path() + "/zero.png").toStdString());
    const std::string large = file("large.pdf", uint64_t{1} << 30, true).toStdString();
    struct Case {
        QString path;
        QString refusal; // "" when the file is read whole
    };
    const std::vector<Case> cases = {
        {file("exact.pdf", SupportFormat::maxBytes), ""},
        {file("over.pdf", SupportFormat::maxBytes + 1), "over.pdf exceeds the 10MB limit."},
        {QString::fromStdString(large), "large.pdf exceeds the 10MB limit."},
        {dir.path() + "/zero.png", "Failed to upload zero.png."},
        {dir.path() + "/pipe.png", "Failed to upload pipe.png."},
        {dir.path() + "/missing.png", "Failed to upload missing.png."},
        {dir.path(), "Failed to upload x.png."},
    };
    for (const Case& c : cases) {
        const QString name = c.path == dir.path() ? "x.png" : QFileInfo(c.path).fileName();
        const SupportDrafts::FileRead read = SupportDrafts::readFile(c.path.toStdString(), name);
        EXPECT_EQ(read.refusal, c.refusal) << c.path.toStdString();
        EXPECT_EQ(read.bytes.has_value(), c.refusal.isEmpty()) << c.path.toStdString();
    }
    // Through a pick: the one at the limit is uploaded, the rest only reported (the last report stays).
    const int sent = uploads();
    drafts.pick({dir.path() + "/exact.pdf", dir.path() + "/over.pdf", dir.path() + "/pipe.png"});
    ASSERT_TRUE(until([&] { return settled(drafts, 1) && drafts.error() == "Failed to upload pipe.png."; }));
    EXPECT_EQ(uploads() - sent, 1);
    EXPECT_EQ(*drafts.records()[0].find("size"), Json(static_cast<uint64_t>(SupportFormat::maxBytes)));
    drafts.pick({file("notes.doc", 3)});
    EXPECT_TRUE(until([&] { return drafts.error() == "notes.doc is not a supported file type."; }));
}

namespace {

// Bytes this thread has asked read() for so far (the kernel's count, /proc/thread-self/io).
uint64_t bytesReadByThisThread()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

} // namespace

// A file changed between its size check and its read: one that grew past the limit is refused
// with the limit message after reading at most one byte over it, and one swapped for something
// that is no regular file is not read at all.
TEST_F(SupportDraftsTest, AFileChangedAfterItsCheckIsNeverReadPastTheLimit)
{
    const uint64_t limit = SupportFormat::maxBytes;
    struct Case {
        std::string name;
        uint64_t before;
        std::function<void(const std::string& path)> change;
        QString refusal; // "" when read whole
        uint64_t bytes;  // what a whole read gives
        uint64_t most;   // the most that may be read
    };
    const auto growTo = [](uint64_t size) {
        return [size](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0); };
    };
    const auto swapFor = [](std::function<void(const std::string&)> make) {
        return [make](const std::string& path) {
            std::filesystem::remove(path);
            make(path);
        };
    };
    const std::vector<Case> cases = {
        {"one.pdf", limit, growTo(limit + 1), "one.pdf exceeds the 10MB limit.", 0, limit + 1},
        {"much.pdf", 10, growTo(uint64_t{1} << 30), "much.pdf exceeds the 10MB limit.", 0, limit + 1},
        {"within.pdf", 10, growTo(limit), "", limit, limit},
        {"shrunk.pdf", limit, growTo(5), "", 5, 5},
        {"zero.png", 10, swapFor([](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }),
         "Failed to upload zero.png.", 0, 0},
        {"pipe.png", 10, swapFor([](const std::string& p) { ::mkfifo(p.c_str(), 0600); }), "Failed to upload pipe.png.", 0, 0},
        {"gone.png", 10, swapFor([](const std::string&) {}), "Failed to upload gone.png.", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, c.before).toStdString();
        const uint64_t readBefore = bytesReadByThisThread();
        const SupportDrafts::FileRead read =
            SupportDrafts::readFile(path, QString::fromStdString(c.name), [&] { c.change(path); });
        const uint64_t readBytes = bytesReadByThisThread() - readBefore;
        EXPECT_EQ(read.refusal, c.refusal);
        ASSERT_EQ(read.bytes.has_value(), c.refusal.isEmpty());
        if (read.bytes) {
            EXPECT_EQ(read.bytes->size(), c.bytes);
        }
        // The count of /proc's own small file aside.
        EXPECT_LE(readBytes, c.most + 4096);
    }

    // Through a pick: the file at the limit grows after its check, and nothing goes out.
    const int sent = uploads();
    drafts.setCheckedHook([](const std::string& path) { ::truncate(path.c_str(), static_cast<off_t>(SupportFormat::maxBytes + 1)); });
    drafts.pick({file("grown.pdf", limit)});
    ASSERT_TRUE(until([&] { return drafts.error() == "grown.pdf exceeds the 10MB limit."; }));
    EXPECT_TRUE(drafts.drafts().empty());
    EXPECT_EQ(uploads(), sent);
    // The limit no longer counts it: three more files still fit.
    drafts.setCheckedHook({});
    drafts.pick({file("a.png", 3), file("b.png", 3), file("c.png", 3)});
    EXPECT_TRUE(until([&] { return settled(drafts, 3); }));
}

TEST_F(SupportDraftsTest, AFailedUploadRemovesOnlyItsDraft)
{
    int calls = 0;
    std::mutex lock;
    portal().portal.on("POST", uploadPath, [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock);
        ++calls;
        response.status = calls == 2 ? 507 : 201;
        const std::string name = request.get_file_value("file").filename;
        response.set_content(calls == 2 ? R"({"ok":false,"error":{"message":"  Storage is full \n"}})"
                                        : R"({"ok":true,"data":{"id":"att_x)" + std::to_string(calls) + R"("}})",
                             "application/json");
        (void)name;
    });
    drafts.pick({file("one.png", 5), file("two.png", 5), file("three.png", 5)});
    ASSERT_TRUE(until([&] { return settled(drafts, 2) && calls == 3; }));
    EXPECT_EQ(names(drafts), (QStringList{"one.png", "three.png"}));
    EXPECT_EQ(drafts.error(), "Storage is full");
    // The answer without a name gets the chosen one.
    EXPECT_EQ(drafts.records()[1], Json::objectOf({{"id", "att_x3"}, {"filename", "three.png"}}));

    // Answers that are no record, or fail without words.
    portal().portal.reply("POST", uploadPath, 201, R"({"ok":true,"data":null})");
    drafts.clear();
    drafts.pick({file("null.png", 5)});
    ASSERT_TRUE(until([&] { return settled(drafts, 1); }));
    EXPECT_EQ(drafts.records()[0], Json::objectOf({{"filename", "null.png"}}));
    portal().portal.reply("POST", uploadPath, 500, "<html>oops</html>", "text/html");
    drafts.pick({file("html.png", 5)});
    EXPECT_TRUE(until([&] { return drafts.error() == "Upload failed (500)"; }));
    EXPECT_EQ(drafts.drafts().size(), 1u);
}

TEST_F(SupportDraftsTest, A401SignsInOnceAndUploadsAgain)
{
    const int signedIn = signIns();
    portal().state.expireSessions(TextCase::lower(key0.address));
    drafts.pick({file("after.png", 5)});
    ASSERT_TRUE(until([&] { return settled(drafts, 1); }));
    EXPECT_EQ(uploads(), 2);
    EXPECT_EQ(signIns() - signedIn, 1);
    EXPECT_EQ(drafts.error(), "");
}

TEST_F(SupportDraftsTest, OverlappingPicksAndRemovalsKeepEveryDraftOnce)
{
    drafts.pick({file("first.png", 5)});
    drafts.pick({file("second.png", 5), file("third.png", 5)});
    ASSERT_TRUE(until([&] { return settled(drafts, 3); }));
    QStringList shown = names(drafts);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"first.png", "second.png", "third.png"}));

    // A draft removed while another pick runs stays removed.
    const QString removed = drafts.drafts()[0].id;
    drafts.remove(removed);
    drafts.remove(drafts.drafts()[0].id);
    drafts.pick({file("fourth.png", 5), file("fifth.png", 5)});
    ASSERT_TRUE(until([&] { return settled(drafts, 3); }));
    for (const DraftAttachment& d : drafts.drafts()) EXPECT_NE(d.id, removed);
}

TEST_F(SupportDraftsTest, WithoutAPortalClientNothingPretendsToBeUploaded)
{
    SupportDrafts offline([] { return std::shared_ptr<VantriClient>(); });
    offline.pick({file("a.png", 5)});
    EXPECT_TRUE(until([&] { return offline.error() == "Failed to upload a.png."; }));
    EXPECT_TRUE(offline.drafts().empty());
    EXPECT_EQ(uploads(), 0);
}
