// The bundle settings read again: what a reader holds stays valid, and a file is chosen without
// touching the process environment.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// A settings file naming itself and an explorer of its own for one network.
void writeSettings(const std::filesystem::path& file, const std::string& name)
{
    std::ofstream(file, std::ios::trunc) << R"({"name":")" << name
                                         << R"(","networks":{"EVM":{"7":{"Mainnet":{"rpc":"http://127.0.0.1:1","explorer":"https://)"
                                         << name << R"(.example"}}}}})";
}

// Reads the settings from the file for as long as it lives.
class UsedFile {
public:
    explicit UsedFile(const std::filesystem::path& file) { BundleSettings::useFile(file); }
    ~UsedFile() { BundleSettings::useFile(std::nullopt); }
    UsedFile(const UsedFile&) = delete;
    UsedFile& operator=(const UsedFile&) = delete;
};

} // namespace

TEST(BundleSettings, WhatAReaderHoldsOutlivesTheNextRead)
{
    TempDir dir;
    const auto file = dir / "bundle.json";
    writeSettings(file, "first");
    UsedFile used(file);
    const Json& before = BundleSettings::all();
    const Json* name = before.find("name");
    ASSERT_TRUE(name && name->string());

    writeSettings(file, "second");
    BundleSettings::reload();
    EXPECT_EQ(BundleSettings::string("name"), "second");
    EXPECT_EQ(*name->string(), "first");
    EXPECT_EQ(before.find("networks")->dump(), R"({"EVM":{"7":{"Mainnet":{"rpc":"http://127.0.0.1:1","explorer":"https://first.example"}}}})");
}

TEST(BundleSettings, AChosenFileLeavesTheEnvironmentAlone)
{
    TempDir dir;
    const auto named = dir / "named.json", chosen = dir / "chosen.json";
    writeSettings(named, "named");
    writeSettings(chosen, "chosen");
    ScopedEnv env("KOVRA_BUNDLE_SETTINGS", named.c_str());
    BundleSettings::reload();
    EXPECT_EQ(BundleSettings::string("name"), "named");
    {
        UsedFile used(chosen);
        EXPECT_EQ(BundleSettings::location(), chosen);
        EXPECT_EQ(BundleSettings::string("name"), "chosen");
        EXPECT_STREQ(std::getenv("KOVRA_BUNDLE_SETTINGS"), named.c_str());
    }
    EXPECT_EQ(BundleSettings::string("name"), "named");
}
