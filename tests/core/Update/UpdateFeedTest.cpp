/*
 * Exercises the updater from signature to installed file. A feed is JSON with a url and a manifest
 * text, and the signature covers a fixed prefix plus that text, so the url can change without
 * breaking it. Parsing yields a version, length and SHA-256; the package tests hold a staged file
 * to that length and digest before it replaces the executable, and the record tests check what is
 * remembered between runs. Refusals arrive as UpdateError, so the tests compare both its code and
 * its text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "Crypto/Ed25519.hpp"
#include "Crypto/Hashes.hpp"
#include "Fixtures.hpp"
#include "TestSupport.hpp"
#include "Update/UpdateError.hpp"
#include "Update/UpdateFeed.hpp"
#include "Update/UpdatePackage.hpp"
#include "Update/UpdateRecord.hpp"

using namespace kovra;
using namespace kovra::test;

// Each vector is verified once as given and then refused in four altered forms: a longer message,
// a flipped signature bit, a short signature and a short key.
TEST(Ed25519, VerifiesTheRFC8032Vectors)
{
    struct Case {
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    for (const Case& c : {
             Case{"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
                  "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
             Case{"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
                  "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
         }) {
        Bytes key = unhex(c.publicKey), message = unhex(c.message), signature = unhex(c.signature);
        EXPECT_TRUE(Ed25519::verify(message, signature, key)) << c.message;
        Bytes other = message;
        // A zero byte changes the message by little more than its length, which the signature must
        // cover too.
        other.push_back(0);
        EXPECT_FALSE(Ed25519::verify(other, signature, key));
        Bytes flipped = signature;
        flipped[10] ^= 1;
        EXPECT_FALSE(Ed25519::verify(message, flipped, key));
        // Ed25519 signatures are 64 bytes and public keys 32. One byte less must give false, not
        // an exception or a read past the end.
        EXPECT_FALSE(Ed25519::verify(message, BytesView(signature).first(63), key));
        EXPECT_FALSE(Ed25519::verify(message, signature, BytesView(key).first(31)));
    }
}

namespace {

// Feeds made by tests/fixtures/gen/update-feed-vectors.mjs with Node's crypto.
struct Feeds {
    nlohmann::json data = fixture("update/feeds.json");
    // Initialised from data, so it must stay declared after it: members are initialised in
    // declaration order.
    Bytes publicKey = unhex(data["publicKey"].get<std::string>());
    // Returns the named feed with its first {URL} placeholder filled in. The text must contain
    // one: otherwise find gives npos and replace throws std::out_of_range.
    std::string feed(const std::string& name, const std::string& url = "https://updates.kovra.invalid/kovra") const
    {
        std::string text = data["feeds"][name];
        text.replace(text.find("{URL}"), 5, url);
        return text;
    }
};

// Turns a refusal into its message so that a test can compare it as text. The code is written only
// when an UpdateError is caught, so callers start from a known value; other exceptions pass
// through and fail the test.
std::string failureOf(const std::function<void()>& work, UpdateError::Code* code = nullptr)
{
    try {
        work();
    } catch (const UpdateError& e) {
        if (code) *code = e.code();
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST(UpdateFeed, ReadsTheSignedManifest)
{
    Feeds f;
    // Pins the exact bytes that get signed: the prefix followed directly by the manifest text,
    // with no reformatting of the JSON. Hex keeps a mismatch readable.
    EXPECT_EQ(hexOf(UpdateFeed::signedMessage(f.data["genuineManifest"].get<std::string>())),
              hexOf(toBytes(f.data["prefix"].get<std::string>() + f.data["genuineManifest"].get<std::string>())));
    auto entry = UpdateFeed::parse(f.feed("genuine"), f.publicKey);
    EXPECT_EQ(entry.version, "1.2.0");
    // 1,796,119,200 seconds after the Unix epoch is 2026-12-01 10:00:00 UTC.
    EXPECT_EQ(entry.date, std::chrono::system_clock::time_point(std::chrono::seconds(1'796'119'200)));
    EXPECT_EQ(entry.title, "Kovra 1.2.0");
    // The leading spaces and the final newline survive, so notes are not trimmed.
    EXPECT_EQ(entry.notes, "  Faster sync.\n");
    EXPECT_EQ(entry.url, "https://updates.kovra.invalid/kovra");
    EXPECT_EQ(entry.length, f.data["program"].get<std::string>().size());
    EXPECT_EQ(hexOf(Bytes(entry.sha256.begin(), entry.sha256.end())), f.data["programSha256"]);
    // Older releases are signed too: the updater compares their version, not the feed.
    EXPECT_EQ(UpdateFeed::parse(f.feed("downgraded"), f.publicKey).version, "0.9.0");
}

// Whoever serves the feed can change anything but the signed manifest: a relabelled release, other
// notes, or a signature made for something else are refused before anything is shown or fetched.
TEST(UpdateFeed, RefusesAManifestItsSignatureDoesNotCover)
{
    Feeds f;
    struct Case {
        const char* feed;
        const char* error;
    };
    const Case cases[] = {
        {"relabelled", "The update's signature is not valid."},
        {"otherNotes", "The update's signature is not valid."},
        {"withoutPrefix", "The update's signature is not valid."},
        {"fileSignature", "The update's signature is not valid."},
        {"unsigned", "The update has no signature."},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a code left by one case cannot satisfy the next.
        UpdateError::Code code{};
        EXPECT_EQ(failureOf([&] { UpdateFeed::parse(f.feed(c.feed), f.publicKey); }, &code), c.error) << c.feed;
        EXPECT_EQ(code, UpdateError::badSignature) << c.feed;
    }
    // The feed is the genuine one here and only the key differs, by a single bit, so validity
    // depends on the key the caller passes.
    Bytes otherKey = f.publicKey;
    otherKey[0] ^= 1;
    EXPECT_EQ(failureOf([&] { UpdateFeed::parse(f.feed("genuine"), otherKey); }), "The update's signature is not valid.");
}

// Runs each text through the one parsing step it targets. Neither readFeed nor readManifest takes
// a key, so these refusals carry feedUnreadable, not badSignature.
TEST(UpdateFeed, RefusesWhatItCannotUseSafely)
{
    // 64 hex digits are the 32 bytes of a SHA-256 digest, so the cases that use it fail for their
    // other fields.
    const std::string hash(64, 'a');
    // Builds an otherwise valid manifest and splices the extra fields in after the length, so a
    // non-empty argument has to begin with a comma.
    auto manifest = [&](const std::string& fields) {
        return R"({"version":"1.0","sha256":")" + hash + R"(","length":10)" + fields + "}";
    };
    struct Case {
        std::string text;
        bool isManifest;
        // Passed to readFeed only; the manifest cases ignore it.
        bool insecureAllowed;
    };
    // One byte beyond the largest feed accepted.
    std::string big(UpdateFeed::maximumFeedBytes + 1, ' ');
    // The file URL is refused although insecure addresses are allowed in that row, so the
    // permission does not reach other schemes. Among the dates, 2026-02-30 is not in the calendar,
    // hour 24 is out of range, and the years 1013 and 9999 lie outside what a 64-bit count of
    // nanoseconds around 1970 can hold, roughly 1677 to 2262.
    const Case cases[] = {
        {"[]", false, false}, {"not json", false, false}, {big, false, false},
        {R"({"manifest":"{}"})", false, false},
        {R"({"url":"https://x.invalid/k"})", false, false},
        {R"({"url":"http://x.invalid/k","manifest":"{}"})", false, false},
        {R"({"url":"file:///etc/passwd","manifest":"{}"})", false, true},
        {R"({"url":"https://x.invalid/a b","manifest":"{}"})", false, false},
        {R"({"url":"https:///k","manifest":"{}"})", false, false},
        {R"({"url":"https://x.invalid/k","manifest":{}})", false, false},
        {R"({"url":"https://x.invalid/k","manifest":"{}","signature":"abcd"})", false, false},
        {"[]", true, false},
        {R"({"sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"../../bin/sh","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"1.0/","sha256":")" + hash + R"(","length":10})", true, false},
        // Only semantic versions: a core of dotted numbers, then a pre-release and build metadata
        // of dotted, non-empty identifiers.
        {R"({"version":"1.2.0beta","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"1.2_0","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"1.2.0-","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"1.2.0-rc..1","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"1.2.0+","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"1..2","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":".1.2","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"v1.2.0","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"-1.2.0","sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":1.0,"sha256":")" + hash + R"(","length":10})", true, false},
        {R"({"version":"1.0","length":10})", true, false},
        {R"({"version":"1.0","sha256":"abcd","length":10})", true, false},
        {R"({"version":"1.0","sha256":")" + hash + "\"}", true, false},
        {R"({"version":"1.0","sha256":")" + hash + R"(","length":0})", true, false},
        {R"({"version":"1.0","sha256":")" + hash + R"(","length":-1})", true, false},
        {R"({"version":"1.0","sha256":")" + hash + R"(","length":1e12})", true, false},
        {manifest(R"(,"date":"yesterday")"), true, false},
        {manifest(R"(,"date":"2026-02-30")"), true, false},
        {manifest(R"(,"date":"1013-12-01T10:00:00Z")"), true, false},
        {manifest(R"(,"date":"9999-12-31")"), true, false},
        {manifest(R"(,"date":"2026-12-01T24:00:00Z")"), true, false},
        {manifest(R"(,"title":7)"), true, false},
    };
    for (const Case& c : cases) {
        UpdateError::Code code{};
        std::string error = failureOf(
            [&] {
                if (c.isManifest) UpdateFeed::readManifest(c.text);
                else UpdateFeed::readFeed(c.text, c.insecureAllowed);
            },
            &code);
        // Only the first 80 characters are printed, which keeps the oversized feed out of a
        // failure report.
        EXPECT_EQ(code, UpdateError::feedUnreadable) << c.text.substr(0, 80);
        // rfind with position 0 matches at the very start only, so this checks the prefix and
        // leaves the detail after it open.
        EXPECT_EQ(error.rfind("The update feed could not be read: ", 0), 0u) << error;
    }
    // The counterpart to the refused http row: plain http passes once it is allowed. The manifest
    // is an empty object, yet readFeed accepts it because its fields are left to readManifest.
    EXPECT_NO_THROW(UpdateFeed::readFeed(R"({"url":"http://127.0.0.1:80/k","manifest":"{}"})", true));
    EXPECT_NO_THROW(UpdateFeed::readManifest(manifest("")));
    // Accepted forms include a core of one number and hyphens inside an identifier, as in rc-1.
    // The version must come back exactly as written, build metadata included.
    for (const char* version : {"1", "1.2.0", "1.2.0-rc.1", "1.2.0-rc-1+build.5", "1.2.0+old", "10.0.0-0.beta"}) {
        const std::string text = R"({"version":")" + std::string(version) + R"(","sha256":")" + hash + R"(","length":10})";
        EXPECT_EQ(UpdateFeed::readManifest(text).version, version);
    }
}

TEST(UpdateFeed, ComparesVersionsBySemanticVersionPrecedence)
{
    struct Case {
        const char* a;
        const char* b;
        // The sign expected for a against b: -1 for older, 0 for equal rank, 1 for newer.
        int order;
    };
    // Missing core numbers count as zero, so 1.2 equals 1.2.0, and parts compare as numbers:
    // 1.10.0 beats 1.9.9 although text order would say otherwise. The last pair has 20 and 21
    // digits, more than a 64-bit integer holds, and must still rank by size rather than overflow
    // or go by the first digit.
    for (const Case& c : {Case{"1.2.0", "1.2", 0}, Case{"1.10.0", "1.9.9", 1}, Case{"0.1.0", "0.1.1", -1},
                          Case{"2", "10", -1}, Case{"1.02", "1.2", 0}, Case{"1.0.0-beta", "1.0.0-alpha", 1},
                          Case{"1.0.1", "1.0.0", 1},
                          // A pre-release comes before its release, and build metadata counts for
                          // nothing: none of these is an update of a running 1.2.0.
                          Case{"1.2.0-rc1", "1.2.0", -1}, Case{"1.2.0-beta", "1.2.0", -1}, Case{"1.2.0+old", "1.2.0", 0},
                          Case{"1.2.0-rc1+new", "1.2.0", -1}, Case{"1.2.0+new", "1.2.0+old", 0},
                          // The core decides before the pre-release does.
                          Case{"1.10.0-beta", "1.9.0", 1}, Case{"1.2.1-alpha", "1.2.0", 1}, Case{"1.2.0-rc1", "1.1.9", 1},
                          // Pre-release identifiers: numbers numerically and below words, more
                          // identifiers after equal ones rank higher.
                          Case{"1.2.0-rc.2", "1.2.0-rc.10", -1}, Case{"1.2.0-rc", "1.2.0-rc.1", -1},
                          Case{"1.2.0-1", "1.2.0-alpha", -1}, Case{"1.2.0-alpha.1", "1.2.0-alpha.beta", -1},
                          Case{"1.2.0-beta.11", "1.2.0-rc.1", -1}, Case{"1.2.0-rc.01", "1.2.0-rc.1", 0},
                          Case{"1.2.0-99999999999999999999", "1.2.0-100000000000000000000", -1}}) {
        EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result; an order that failed this could offer two
        // releases as updates of each other.
        EXPECT_EQ(UpdateFeed::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

namespace {

// Replaces the file's whole content. The temporary stream is destroyed at the end of the
// statement, so the bytes are written out before the next check reads them.
void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

} // namespace

TEST(UpdatePackage, InstallsOnlyAMatchingFileByAtomicReplacement)
{
    TempDir dir;
    std::string newProgram = "#!/bin/sh\necho new\n";
    const Hash256 digest = Hashes::sha256(asBytes(newProgram));
    auto staged = dir / "kovra-1.2.0";
    auto executable = dir / "kovra";
    write(staged, newProgram);
    write(executable, "old");
    // Keeps the inode of the old executable for comparison after the install.
    struct stat before {};
    ::stat(executable.c_str(), &before);
    EXPECT_TRUE(UpdatePackage::matches(staged, newProgram.size(), digest));

    // A tampered or cut staged file is refused and the executable stays as it was.
    for (const std::string& tampered : {newProgram + "rm -rf ~\n", newProgram.substr(0, 10)}) {
        write(staged, tampered);
        EXPECT_FALSE(UpdatePackage::matches(staged, newProgram.size(), digest));
        UpdateError::Code code{};
        // install repeats the check itself, so a file changed after an earlier successful match is
        // still refused.
        EXPECT_EQ(failureOf([&] { UpdatePackage::install(staged, newProgram.size(), digest, executable); }, &code),
                  "The downloaded update does not match its signed manifest.");
        EXPECT_EQ(code, UpdateError::badSignature);
        EXPECT_EQ(readFile(executable), "old");
    }

    // The loop left the cut variant in place, so the genuine bytes have to be staged again.
    write(staged, newProgram);
    UpdatePackage::install(staged, newProgram.size(), digest, executable);
    EXPECT_EQ(readFile(executable), newProgram);
    struct stat after {};
    ::stat(executable.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino); // renamed over, never written in place
    // The staged file was written by an ordinary stream without execute permission, so install has
    // to set the mode. The mask drops the file type bits.
    EXPECT_EQ(after.st_mode & 0777, 0755u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    // The two are the executable and the staged file, which install leaves where it was.
    EXPECT_EQ(files, 2u); // no temporary file left behind
}

TEST(UpdatePackage, AFolderThatCannotBeWrittenIsFoundBeforeAnyDownload)
{
    TempDir dir;
    write(dir / "plain file", "");
    // Tests run as root: a read-only mode would not stop a write, a file in place of the folder does.
    UpdateError::Code code{};
    // The parent of the target is a regular file, so nothing can be created beneath it, whoever
    // runs the test.
    std::string error = failureOf([&] { UpdatePackage::checkInstallable(dir / "plain file" / "kovra"); }, &code);
    EXPECT_EQ(code, UpdateError::installFailed);
    // The message names the folder rather than the executable. The match stops at the opening
    // bracket because the reason inside comes from elsewhere.
    EXPECT_EQ(error.rfind("The update could not be installed: Kovra's folder " + (dir / "plain file").string()
                              + " cannot be written to (",
                          0),
              0u)
        << error;
    EXPECT_NO_THROW(UpdatePackage::checkInstallable(dir / "kovra"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u) << "the probe leaves nothing behind";
}

// Each block destroys its UpdateRecord before the next opens the same folder, so what is seen
// later must have come from disk.
TEST(UpdateRecord, RemembersTheStagedAndTheInstalledReleasesAcrossRuns)
{
    TempDir dir;
    const UpdateRecord::Release one{"1.2.0", Hashes::sha256(asBytes("one")), 3};
    // Shares version and length with the first release and differs only in its digest, which shows
    // that the digest is part of a release's identity.
    const UpdateRecord::Release sameVersionOtherFile{"1.2.0", Hashes::sha256(asBytes("two")), 3};
    {
        UpdateRecord record(dir.path());
        EXPECT_FALSE(record.staged());
        EXPECT_FALSE(record.wasInstalled(one));
        EXPECT_TRUE(record.setStaged(one));
    }
    {
        UpdateRecord record(dir.path());
        ASSERT_TRUE(record.staged());
        EXPECT_EQ(*record.staged(), one);
        EXPECT_EQ(record.staged()->length, 3u);
        EXPECT_TRUE(record.markInstalled(one));
        // Marking a release as installed also clears it as the staged one.
        EXPECT_FALSE(record.staged());
    }
    UpdateRecord record(dir.path());
    EXPECT_TRUE(record.wasInstalled(one));
    EXPECT_FALSE(record.wasInstalled(sameVersionOtherFile));
    struct stat info {};
    ASSERT_EQ(::stat((dir / UpdateRecord::fileName).c_str(), &info), 0);
    // Only the owner may read or write the record.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Adds versions 2.0 to 2.29. Thirty newer entries are enough to push out 1.2.0, while the last
    // one added must remain.
    for (int i = 0; i < 30; ++i) record.markInstalled({"2." + std::to_string(i), Hashes::sha256(asBytes("x")), 1});
    // Opens a fresh record, so the trimming is checked in the stored file and not just in memory.
    EXPECT_FALSE(UpdateRecord(dir.path()).wasInstalled(one)) << "only the newest are kept";
    EXPECT_TRUE(UpdateRecord(dir.path()).wasInstalled({"2.29", Hashes::sha256(asBytes("x")), 1}));

    // A damaged record is an empty one: at worst a release is downloaded once more.
    write(dir / UpdateRecord::fileName, "{not json");
    EXPECT_FALSE(UpdateRecord(dir.path()).staged());
}
