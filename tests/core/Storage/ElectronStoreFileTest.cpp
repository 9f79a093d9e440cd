/*
 * Exercises the nested JSON file beneath the settings store by writing a file, opening it,
 * changing it through dotted paths and reading the result back from memory and disk. Changes stay
 * in memory until a save, which replaces the file as a whole; a failed save returns memory to the
 * last saved content. Opening, path rules, text layout, file modes and failures are tested apart.
 * The helpers bring content into a comparable form, so most checks look at meaning, while a few
 * compare the exact bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "Crypto/CryptoError.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/FileError.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;
using kovra::test::TempDir;

namespace {

void writeFile(const std::filesystem::path& file, std::string_view content)
{
    std::ofstream(file, std::ios::binary) << content;
}

// The saved content, in one canonical form for comparison.
std::string savedContent(ElectronStoreFile& file)
{
    // The content is taken from the disk after a save and not from memory, so a change that never
    // reached the file would show. Parsing and dumping then removes the pretty layout.
    file.save();
    return Json::parse(readFile(file.url())).dump();
}

std::string canonical(std::string_view json)
{
    return Json::parse(json).dump(); // member order of the expectation is already sorted
}

// Every leaf as "path=JSON" lines, for comparisons that print readably.
std::string listed(const ElectronStoreFile& file)
{
    // Objects without members give no line, so two contents that differ only in empty groups list
    // the same. Where that matters, compare the file's text as well.
    std::string lines;
    for (const auto& [path, value] : file.entries()) lines += path + "=" + value.dump() + "\n";
    return lines;
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits and leaves the permissions, so the result can be compared
    // with plain octal modes.
    return info.st_mode & 0777;
}

} // namespace

TEST(ElectronStoreFile, OpensMissingEmptyAndBlankFilesAsEmptyObjects)
{
    TempDir dir;
    for (const char* content : {"", " ", " \t\r\n\n "}) {
        writeFile(dir / "store.json", content);
        ElectronStoreFile file(dir / "store.json");
        EXPECT_TRUE(file.entries().empty());
        // The empty path names a member whose name is empty; it does not stand for the whole
        // object, which would be found here.
        EXPECT_EQ(file.value(""), std::nullopt);
    }
    // Even the parent folder is missing. That counts as an empty store, not as an error.
    ElectronStoreFile missing(dir / "missing" / "store.json");
    EXPECT_TRUE(missing.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing")); // nothing is written before a save
}

TEST(ElectronStoreFile, AFileThatCannotBeReadFailsToOpenAndStaysAsItWas)
{
    struct Case {
        std::string content;
        std::string error; // the beginning of the message
    };
    // The parser accepts only an object or an array at the top, so an array gets as far as the
    // format check while a bare string, number or null already fails to parse. The case with the
    // byte 0xFF is refused because it is not valid UTF-8.
    const Case cases[] = {
        {"[]", "bad format: kovra-desktop-store.json is not a JSON object"},
        {"[{\"a\":1}]", "bad format: kovra-desktop-store.json is not a JSON object"},
        {"{\"a\":", "invalid JSON: "},
        {"{\"a\":1}}", "invalid JSON: "},
        {"\"text\"", "invalid JSON: "}, // no top-level fragment
        {"42", "invalid JSON: "},
        {"null", "invalid JSON: "},
        {"\f{}", "invalid JSON: "}, // only space, tab, CR and LF count as blank
        {"{\"a\":\"\xff\"}", "invalid JSON: "},
    };
    TempDir dir;
    auto url = dir / "kovra-desktop-store.json";
    for (const auto& c : cases) {
        writeFile(url, c.content);
        std::string error = errorOf([&] { ElectronStoreFile file(url); });
        // Only the start is compared, because the parser adds its own details after the prefix.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.content << " → " << error;
        EXPECT_EQ(readFile(url), c.content);
    }
    std::filesystem::remove(url);
    // A folder at the file's path exists but cannot be read as a file. It must be an error,
    // because treating it like a missing file would open an empty store.
    std::filesystem::create_directory(url);
    EXPECT_EQ(errorOf([&] { ElectronStoreFile file(url); }), "cannot read kovra-desktop-store.json: Is a directory");
    EXPECT_THROW(ElectronStoreFile file(url), FileError);
}

TEST(ElectronStoreFile, KeyPaths)
{
    struct Case {
        const char* initial;
        // The enumerators belong to the struct's scope, which is why the table writes Case::set
        // and Case::remove.
        enum { set, remove } operation;
        const char* path;
        const char* value; // JSON of the value set
        const char* expected;
    };
    // A path is split at every dot and empty parts count: "a..b" has the parts "a", "" and "b" and
    // makes three nested levels. Setting creates the objects missing on the way. Removing takes
    // out only the last part, so its parent stays behind even when empty, and a path that leads
    // through a number or an array finds nothing to remove.
    const Case cases[] = {
        {R"({"a":{"b":1}})", Case::set, "a.c", "2", R"({"a":{"b":1,"c":2}})"},
        {R"({"p2p":{"x":1}})", Case::set, "p2p.pendingPayments", "[]", R"({"p2p":{"pendingPayments":[],"x":1}})"},
        {R"({"a":{"b":1}})", Case::set, "a", R"({"c":2})", R"({"a":{"c":2}})"},     // a group by a group
        {R"({"a":{}})", Case::set, "a", "\"t\"", R"({"a":"t"})"},                    // an emptied group holds nothing
        {R"({"a":{"b":1}})", Case::set, "a.b", "\"t\"", R"({"a":{"b":"t"}})"},
        {R"({})", Case::set, "", "1", R"({"":1})"},                                 // the empty key
        {R"({})", Case::set, "a..b", "1", R"({"a":{"":{"b":1}}})"},                 // empty components kept
        {R"({})", Case::set, "a.", "1", R"({"a":{"":1}})"},
        {R"({})", Case::set, ".a", "1", R"({"":{"a":1}})"},
        {R"({})", Case::set, "x.y.z", R"({"k":"https://a/b"})", R"({"x":{"y":{"z":{"k":"https://a/b"}}}})"},
        {R"({"a":{"b":1}})", Case::remove, "a.b", "", R"({"a":{}})"},               // emptied objects stay
        {R"({"a":{"b":1}})", Case::remove, "a", "", R"({})"},
        {R"({"a":1})", Case::remove, "x.y", "", R"({"a":1})"},                      // missing: nothing changes
        {R"({"a":{"b":2}})", Case::remove, "a.b.c", "", R"({"a":{"b":2}})"},        // crosses a number
        {R"({"a":{}})", Case::remove, "a.b", "", R"({"a":{}})"},
        {R"({"a":[{"b":1}]})", Case::remove, "a.0.b", "", R"({"a":[{"b":1}]})"},    // arrays are not entered
        {R"({"":{"":1},"a":2})", Case::remove, ".", "", R"({"":{},"a":2})"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir / "store.json", c.initial);
        ElectronStoreFile file(dir / "store.json");
        if (c.operation == Case::set) {
            // The parser refuses single values at the top level unless fragments are allowed, and
            // many of the values here are just a number or a string.
            file.set(c.path, Json::parse(c.value, {.allowFragments = true}));
            EXPECT_EQ(file.value(c.path), Json::parse(c.value, {.allowFragments = true})) << c.path;
        } else {
            file.remove(c.path);
            // This also holds for paths that never existed, since removing them is not an error.
            EXPECT_EQ(file.value(c.path), std::nullopt) << c.path;
        }
        EXPECT_EQ(savedContent(file), canonical(c.expected)) << c.initial << " " << c.path;
    }
}

// Two keys whose dots nest one into the other must not replace each other's values: the token
// tables of "https://rpc.example" and "https://rpc.example.com" are two tables, not one.
TEST(ElectronStoreFile, RefusesToReplaceAnotherKeysValue)
{
    struct Case {
        const char* initial;
        const char* path;
        const char* value; // JSON of the value set
        std::string error;
    };
    const std::string table = "token-0xA-ETH-https://rpc";
    // There are two ways to collide. In the first, a part of the path before the last already
    // holds something other than an object, and null counts as such a value; the message names
    // that part, so "a.b.c.d" over a text at "a.b" reports "a.b". In the second, a value that is
    // not an object would replace an object with members. An object holding only an empty object
    // still counts as having members, whereas a wholly empty one may be replaced.
    const Case cases[] = {
        {R"({"a":"text"})", "a.b", "1", R"(cannot save "a.b": "a" already holds another value)"},
        {R"({"a":[1,2]})", "a.b", "1", R"(cannot save "a.b": "a" already holds another value)"},
        {R"({"a":null})", "a.b", "1", R"(cannot save "a.b": "a" already holds another value)"},
        {R"({"p2p":5})", "p2p.pendingPayments", "[]", R"(cannot save "p2p.pendingPayments": "p2p" already holds another value)"},
        {R"({"a":{"b":"x"}})", "a.b.c.d", "1", R"(cannot save "a.b.c.d": "a.b" already holds another value)"},
        {R"({"":"x"})", ".", "1", R"(cannot save ".": "" already holds another value)"},
        {R"({"a":{"b":1}})", "a", "[1]", R"(cannot save "a": other values are stored under it)"},
        {R"({"a":{"b":{}}})", "a", "\"t\"", R"(cannot save "a": other values are stored under it)"},
        {R"({"token-0xA-ETH-https://rpc":{"example":"enc:01"}})", "token-0xA-ETH-https://rpc.example.com", "\"enc:02\"",
         R"(cannot save "token-0xA-ETH-https://rpc.example.com": "token-0xA-ETH-https://rpc.example" already holds another value)"},
        {R"({"token-0xA-ETH-https://rpc":{"example":{"com":"enc:02"}}})", "token-0xA-ETH-https://rpc.example", "\"enc:01\"",
         R"(cannot save "token-0xA-ETH-https://rpc.example": other values are stored under it)"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir / "store.json", c.initial);
        ElectronStoreFile file(dir / "store.json");
        try {
            file.set(c.path, Json::parse(c.value, {.allowFragments = true}));
            // Reached only when the set went through; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << c.path << " was set over " << c.initial;
        } catch (const KeyPathError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
        // Saving after the refusal shows that no half-made path was left in memory to reach the
        // file later.
        EXPECT_EQ(savedContent(file), canonical(c.initial)) << c.path;
    }
}

TEST(ElectronStoreFile, ValueLookups)
{
    struct Case {
        const char* path;
        const char* expected; // JSON, or nullptr for none
    };
    // Lookups go through objects only: neither a string nor an array can be entered, so "o.x.y.1"
    // finds nothing although the array has a second element. The member literally named
    // "dotted.key" is not found either, because the path is split at its dot. The path "." asks
    // for an empty name inside an empty name, and that member holds a number here.
    const Case cases[] = {
        {"a", R"("text")"},  {"a.b", nullptr},          {"n", "null"},         {"o.x.y", "[1,{\"z\":2}]"},
        {"o.x.y.1", nullptr}, {"o", R"({"x":{"y":[1,{"z":2}]}})"}, {"", "0"}, {"missing", nullptr},
        {".", nullptr},      {"dotted.key", nullptr}, {"o.x", R"({"y":[1,{"z":2}]})"},
    };
    TempDir dir;
    writeFile(dir / "store.json", R"({"a":"text","n":null,"o":{"x":{"y":[1,{"z":2}]}},"":0,"dotted.key":1})");
    ElectronStoreFile file(dir / "store.json");
    for (const auto& c : cases) {
        auto value = file.value(c.path);
        // A stored null is a value and differs from nothing at all; the member "n" covers this.
        if (c.expected) EXPECT_EQ(value, Json::parse(c.expected, {.allowFragments = true})) << c.path;
        else EXPECT_EQ(value, std::nullopt) << c.path;
    }
}

TEST(ElectronStoreFile, EntriesAreTheLeavesUnderTheirDottedPaths)
{
    struct Case {
        const char* root;
        std::map<std::string, std::string> expected; // path → JSON
    };
    // An array is one leaf, whatever it holds, and an empty object is no leaf, so it does not
    // appear. In the last case the member is listed as "x", although setting it takes the path
    // ".x".
    const Case cases[] = {
        {R"({"a":{},"b":{"c":1}})", {{"b.c", "1"}}},
        {R"({"x":[{"y":1}],"n":null,"t":"s","f":false})", {{"x", "[{\"y\":1}]"}, {"n", "null"}, {"t", "\"s\""}, {"f", "false"}}},
        {R"({"a":{"b":{"c":{"d":"deep"}}},"e":{}})", {{"a.b.c.d", "\"deep\""}}},
        {R"({})", {}},
        {R"({"":{"x":1}})", {{"x", "1"}}}, // an empty name adds nothing to the path at the top
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir / "store.json", c.root);
        ElectronStoreFile file(dir / "store.json");
        // Collecting into a map makes the comparison independent of the order in which the entries
        // come.
        std::map<std::string, std::string> entries;
        for (const auto& [path, value] : file.entries()) entries[path] = value.dump();
        EXPECT_EQ(entries, c.expected) << c.root;
    }
}

TEST(ElectronStoreFile, SavesSortedPrettyTextWithUnescapedSlashes)
{
    TempDir dir;
    ElectronStoreFile file(dir / "store.json");
    // The members are set out of order on purpose, so that sorted output cannot come from the
    // order of insertion.
    file.set("z", 1);
    file.set("a.y", "https://x.example/y");
    file.set("a.b", Json::emptyArray());
    file.set("m", Json::emptyObject());
    file.save();
    // The layout is compared byte for byte: two spaces for each level, a space on both sides of
    // the colon, a blank line inside empty arrays and objects, and no newline at the end.
    EXPECT_EQ(readFile(dir / "store.json"), "{\n"
                                            "  \"a\" : {\n"
                                            "    \"b\" : [\n"
                                            "\n"
                                            "    ],\n"
                                            "    \"y\" : \"https://x.example/y\"\n"
                                            "  },\n"
                                            "  \"m\" : {\n"
                                            "\n"
                                            "  },\n"
                                            "  \"z\" : 1\n"
                                            "}");
    // And it reads back to the same content.
    ElectronStoreFile again(dir / "store.json");
    EXPECT_EQ(again.value("a.y"), Json("https://x.example/y"));
}

TEST(ElectronStoreFile, SaveCreatesPrivateFoldersAndFilesAndLeavesNoTemporaryFile)
{
    TempDir dir;
    auto url = dir / "config" / "kovra-desktop" / "store.json";
    ElectronStoreFile file(url);
    file.set("k", "v");
    file.save();
    // Both levels were missing, and each folder that the save creates is private, not just the
    // innermost.
    EXPECT_EQ(modeOf(dir / "config"), 0700u);
    EXPECT_EQ(modeOf(dir / "config" / "kovra-desktop"), 0700u);
    EXPECT_EQ(modeOf(url), 0600u);

    // A file the earlier application left readable by others becomes private on the next save;
    // an existing folder keeps its mode.
    std::filesystem::permissions(url, std::filesystem::perms(0644));
    // Both modes are loosened before the second save to show the difference: the file is replaced
    // and gets its private mode again, while the folder is only used.
    std::filesystem::permissions(url.parent_path(), std::filesystem::perms(0755));
    file.save();
    EXPECT_EQ(modeOf(url), 0600u);
    EXPECT_EQ(modeOf(url.parent_path()), 0755u);

    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(url.parent_path())) ++count;
    // Two saves have run by now. One entry means that neither left its temporary file beside the
    // store.
    EXPECT_EQ(count, 1u);
}

// A save that fails is reported and takes back every change made since the last load or save, so
// this run reads what the file holds (and what the next start will read); changes saved before
// stay.
TEST(ElectronStoreFile, AFailedSaveIsReportedAndPutsTheContentBackAsSaved)
{
    // The content has a nested object, an array and a number, so that the changes below can meet a
    // group, a leaf and a missing member.
    const char* const saved = R"({"a":{"b":1,"c":"x"},"list":[1,2],"n":5})";
    struct Case {
        const char* name;
        std::function<void(ElectronStoreFile&)> change;
    };
    // Each change must alter the listed leaves, or the check that something changed stops the test
    // before the save is tried. Together they cover adding, replacing, removing and clearing,
    // because the way back differs for each.
    const Case cases[] = {
        {"set a new member", [](ElectronStoreFile& f) { f.set("fresh", "v"); }},
        {"replace a member", [](ElectronStoreFile& f) { f.set("list", Json::parse("[1,2,3]")); }},
        {"set below a member", [](ElectronStoreFile& f) { f.set("a.d.e", true); }},
        {"set below a new member", [](ElectronStoreFile& f) { f.set("x.y.z", 1); }},
        {"remove a member", [](ElectronStoreFile& f) { f.remove("n"); }},
        {"remove below a member", [](ElectronStoreFile& f) { f.remove("a.b"); }},
        {"remove with empty parents", [](ElectronStoreFile& f) {
             // Taking "a.c" out first leaves "a.b" as the last member of "a", so the next call
             // meets a parent that becomes empty.
             f.remove("a.c");
             f.removeWithEmptyParents("a.b");
         }},
        {"remove everything", [](ElectronStoreFile& f) { f.removeAll(); }},
        {"change, then remove everything, then set", [](ElectronStoreFile& f) {
             // Changes on both sides of a full clear must be undone together; going back only as
             // far as the clear would lose the saved members.
             f.set("n", 6);
             f.set("fresh", 1);
             f.removeAll();
             f.set("list", "text");
         }},
        {"several changes of one member", [](ElectronStoreFile& f) {
             // The same member is changed, removed and set to another type. The way back must lead
             // to the value last saved and not to one of the steps between.
             f.set("a.b", 2);
             f.remove("a");
             f.set("a", "text");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "store.json", saved);
        ElectronStoreFile file(dir / "store.json");
        // This save moves the point that a failure returns to. If the content were put back as
        // first loaded, "earlier" would be missing below.
        file.set("earlier", "kept"); // saved before the failure: not taken back
        file.save();
        const std::string before = listed(file);
        const std::string onDisk = readFile(file.url());

        c.change(file);
        // Without a real difference the comparison after the failed save would prove nothing.
        ASSERT_NE(listed(file), before);
        // A folder where the file must go: the temporary file cannot be put in its place.
        std::filesystem::rename(file.url(), dir / "aside.json");
        // The parent folder stays writable, so the failure comes only when the new file is to
        // replace the old path, which is now a folder with something inside.
        std::filesystem::create_directories(file.url() / "inside");
        EXPECT_EQ(errorOf([&] { file.save(); }), "cannot save store.json: Is a directory");
        std::filesystem::remove_all(file.url());
        // The original file returns to its place before the checks, so that the comparison with
        // the disk and the next save both work on it.
        std::filesystem::rename(dir / "aside.json", file.url());

        EXPECT_EQ(listed(file), before);
        EXPECT_EQ(file.value("earlier"), Json("kept"));
        EXPECT_EQ(file.value("a"), Json::parse(R"({"b":1,"c":"x"})"));
        EXPECT_EQ(readFile(file.url()), onDisk);
        file.save(); // nothing left to take back: the same content again
        // The bytes show what the list of leaves cannot, such as an empty object left behind by a
        // change that was only partly taken back.
        EXPECT_EQ(readFile(file.url()), onDisk);
        EXPECT_EQ(listed(ElectronStoreFile(file.url())), before);
    }
    // A file whose folder cannot be made.
    TempDir dir;
    // Here a part of the path above the file is itself a plain file. Opening still gives an empty
    // store; only the save reports the trouble.
    writeFile(dir / "blocker", "a file where the folder should be");
    ElectronStoreFile file(dir / "blocker" / "store.json");
    file.set("k", "v");
    EXPECT_EQ(errorOf([&] { file.save(); }), "cannot save store.json: Not a directory");
    // There was no earlier save, so going back means an empty store.
    EXPECT_EQ(file.value("k"), std::nullopt);
    EXPECT_TRUE(file.entries().empty());
}

// Content the next start could not read back is never written: the file keeps what it had.
TEST(ElectronStoreFile, NeverWritesMoreThanItCanReadBack)
{
    TempDir dir;
    ElectronStoreFile file(dir / "store.json");
    file.set("keep", "small");
    file.save();
    const std::string before = readFile(file.url());

    // The string alone is as long as the limit, and the quotes, the name and the other member push
    // the text beyond it. The set itself succeeds, as the size is checked when saving.
    file.set("big", std::string(JsonParseOptions{}.maxBytes, 'x'));
    EXPECT_EQ(errorOf([&] { file.save(); }), "cannot save store.json: File too large");
    EXPECT_EQ(readFile(file.url()), before);
    // Without the large member the text fits again, so the same object can go on saving.
    file.remove("big");
    file.save();
    EXPECT_EQ(ElectronStoreFile(file.url()).value("keep"), Json("small"));
}

TEST(ElectronStoreFile, RefusesValuesItCouldNotWriteOrReadBack)
{
    TempDir dir;
    ElectronStoreFile file(dir / "store.json");
    file.set("keep", 1);
    // The NaN sits second in an array, so a check of the outer value alone would miss it. It is
    // refused when set and not at the later save, which keeps one bad value from blocking the
    // saves of others.
    JsonArray withNaN{Json(1), Json(std::nan(""))};
    EXPECT_THROW(file.set("keep", Json(withNaN)), JsonError);
    EXPECT_THROW(file.set("other.path", Json(INFINITY)), JsonError);

    // One name plus 512 more gives 513 parts, and each part adds one object around the value.
    std::string deepPath = "a";
    for (int i = 0; i < 512; ++i) deepPath += ".a";
    EXPECT_THROW(file.set(deepPath, 1), JsonError); // 513 nested objects: more than the reader takes
    // Cutting the last two characters removes one ".a" and leaves 512 parts, the deepest path that
    // is accepted.
    deepPath.resize(deepPath.size() - 2);
    file.set(deepPath, 1);                          // 512: read back
    EXPECT_EQ(file.value("keep"), Json(1));
    // The refused set below "other" must not leave an empty group behind, and "keep" must still
    // hold its first value.
    EXPECT_EQ(file.value("other"), std::nullopt);
    file.save();
    // Reading the deepest accepted path back from disk ties the limit for setting to that of the
    // reader: whatever passes the first must open again.
    ElectronStoreFile again(dir / "store.json");
    EXPECT_EQ(again.value(deepPath), Json(1));
}
