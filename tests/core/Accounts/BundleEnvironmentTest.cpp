// Points the whole test run at the repository's bundle settings before anything reads them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Settings/BundleSettings.hpp"

namespace {

class RepoBundle : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("KOVRA_BUNDLE_SETTINGS", KOVRA_BUNDLE_FILE, 1);
        kovra::BundleSettings::reload();
    }
};

[[maybe_unused]] ::testing::Environment* const repoBundle = ::testing::AddGlobalTestEnvironment(new RepoBundle);

} // namespace
