/*
 * Checks the preferences store on real files in a temporary folder: one instance writes and a
 * second reads the path back, while a file that cannot be read keeps its bytes and new values live
 * in memory only.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Storage/UserDefaults.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::test;

TEST(UserDefaults, KeepsValuesAcrossInstancesInAFlatObject)
{
    TempDir dir;
    // The prefs folder does not exist yet, so saving has to create it.
    auto file = dir / "prefs" / "user-defaults.json";
    {
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.number("platformTouch:lastSent:0xab"), 0);
        defaults.set("platformTouch:lastSent:0xab", Json(1.8e12 + 0.5));
        defaults.set("a.b", Json("dotted names stay flat"));
    }
    UserDefaults again(file);
    EXPECT_EQ(again.number("platformTouch:lastSent:0xab"), 1.8e12 + 0.5);
    EXPECT_EQ(*again.value("a.b")->string(), "dotted names stay flat");
    EXPECT_EQ(again.number("a.b"), 0); // not a number
    // Had the dotted key been split into levels, "a" would hold an object here.
    EXPECT_FALSE(again.value("a"));
}

TEST(UserDefaults, NeverOverwritesAFileItCouldNotRead)
{
    TempDir dir;
    auto file = dir / "user-defaults.json";
    // The second content is valid JSON, but its root is an array and not an object.
    for (const char* content : {"{broken", "[1]"}) {
        std::ofstream(file) << content;
        UserDefaults defaults(file);
        defaults.set("k", Json(1));
        EXPECT_EQ(defaults.number("k"), 1); // kept in memory for this process
        EXPECT_EQ(readFile(file), content);
    }
}
