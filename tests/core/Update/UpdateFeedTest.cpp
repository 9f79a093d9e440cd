#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Crypto/Ed25519.hpp"
#include "Ed25519Signer.hpp"
#include "TestSupport.hpp"
#include "Update/UpdateError.hpp"
#include "Update/UpdateFeed.hpp"
#include "Update/UpdatePackage.hpp"

using namespace kovra;
using namespace kovra::test;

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
        other.push_back(0);
        EXPECT_FALSE(Ed25519::verify(other, signature, key));
        Bytes flipped = signature;
        flipped[10] ^= 1;
        EXPECT_FALSE(Ed25519::verify(message, flipped, key));
        EXPECT_FALSE(Ed25519::verify(message, BytesView(signature).first(63), key));
        EXPECT_FALSE(Ed25519::verify(message, signature, BytesView(key).first(31)));
    }
}

TEST(UpdateFeed, ReadsAWholeEntry)
{
    std::string signature(128, 'a');
    auto entry = UpdateFeed::parse(R"({"version":"1.2.0","date":"2026-12-01T10:00:00Z","title":"Kovra 1.2.0",
        "notes":"Faster.","url":"https://updates.kovra.invalid/kovra-1.2.0","length":1234,"signature":")"
                                   + signature + "\"}");
    EXPECT_EQ(entry.version, "1.2.0");
    EXPECT_EQ(entry.date, std::chrono::system_clock::time_point(std::chrono::seconds(1'796'119'200)));
    EXPECT_EQ(entry.title, "Kovra 1.2.0");
    EXPECT_EQ(entry.notes, "Faster.");
    EXPECT_EQ(entry.url, "https://updates.kovra.invalid/kovra-1.2.0");
    EXPECT_EQ(entry.length, 1234u);
    EXPECT_EQ(entry.signature, Bytes(64, 0xaa));
    // Only version and address are required; a missing signature is refused later, at download.
    auto least = UpdateFeed::parse(R"({"version":"2","url":"https://x.invalid/k"})");
    EXPECT_TRUE(least.signature.empty());
    EXPECT_FALSE(least.date);
}

TEST(UpdateFeed, RefusesWhatItCannotUseSafely)
{
    struct Case {
        std::string feed;
        bool insecureAllowed;
    };
    std::string big(UpdateFeed::maximumFeedBytes + 1, ' ');
    for (const Case& c : {
             Case{"[]", false}, Case{"not json", false}, Case{big, false},
             Case{R"({"url":"https://x.invalid/k"})", false},
             Case{R"({"version":"../../bin/sh","url":"https://x.invalid/k"})", false},
             Case{R"({"version":"1.0/","url":"https://x.invalid/k"})", false},
             Case{R"({"version":"1.0","url":"http://x.invalid/k"})", false},
             Case{R"({"version":"1.0","url":"file:///etc/passwd"})", true},
             Case{R"({"version":"1.0","url":"https://x.invalid/a b"})", false},
             Case{R"({"version":"1.0","url":"https:///k"})", false},
             Case{R"({"version":1.0,"url":"https://x.invalid/k"})", false},
             Case{R"({"version":"1.0","url":"https://x.invalid/k","signature":"abcd"})", false},
             Case{R"({"version":"1.0","url":"https://x.invalid/k","length":-1})", false},
             Case{R"({"version":"1.0","url":"https://x.invalid/k","length":1e12})", false},
             Case{R"({"version":"1.0","url":"https://x.invalid/k","date":"yesterday"})", false},
             Case{R"({"version":"1.0","url":"https://x.invalid/k","date":"2026-02-30"})", false},
         }) {
        try {
            UpdateFeed::parse(c.feed, c.insecureAllowed);
            ADD_FAILURE() << c.feed.substr(0, 80);
        } catch (const UpdateError& e) {
            EXPECT_EQ(e.code(), UpdateError::feedUnreadable);
            EXPECT_EQ(std::string(e.what()).rfind("The update feed could not be read: ", 0), 0u) << e.what();
        }
    }
    EXPECT_NO_THROW(UpdateFeed::parse(R"({"version":"1.0","url":"http://127.0.0.1:80/k"})", true));
}

TEST(UpdateFeed, ComparesVersionsPartByPart)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    for (const Case& c : {Case{"1.2.0", "1.2", 0}, Case{"1.10.0", "1.9.9", 1}, Case{"0.1.0", "0.1.1", -1},
                          Case{"2", "10", -1}, Case{"1.02", "1.2", 0}, Case{"1.0.0-beta", "1.0.0-alpha", 1},
                          Case{"1.0.1", "1.0.0", 1}}) {
        EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(UpdateFeed::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

namespace {

void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

} // namespace

TEST(UpdatePackage, InstallsOnlyAVerifiedFileByAtomicReplacement)
{
    TempDir dir;
    Bytes secret = unhex(rfcSecretKey), publicKey = unhex(rfcPublicKey);
    std::string newProgram = "#!/bin/sh\necho new\n";
    Bytes signature = ed25519Sign(Bytes(newProgram.begin(), newProgram.end()), secret);
    auto staged = dir / "kovra-1.2.0";
    auto executable = dir / "kovra";
    write(staged, newProgram);
    write(executable, "old");
    struct stat before {};
    ::stat(executable.c_str(), &before);

    // A tampered staged file is refused and the executable stays as it was.
    write(staged, newProgram + "rm -rf ~\n");
    try {
        UpdatePackage::install(staged, signature, publicKey, executable);
        ADD_FAILURE();
    } catch (const UpdateError& e) {
        EXPECT_EQ(e.code(), UpdateError::badSignature);
        EXPECT_STREQ(e.what(), "The update's signature is not valid.");
    }
    EXPECT_EQ(readFile(executable), "old");

    write(staged, newProgram);
    UpdatePackage::install(staged, signature, publicKey, executable);
    EXPECT_EQ(readFile(executable), newProgram);
    struct stat after {};
    ::stat(executable.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino); // renamed over, never written in place
    EXPECT_EQ(after.st_mode & 0777, 0755u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u); // no temporary file left behind
}
