// Points the whole test run at the repository's bundle settings before anything reads them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"

namespace {

class RepoBundle : public ::testing::Environment {
public:
    void SetUp() override
    {
        kovra::BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    }
};

[[maybe_unused]] ::testing::Environment* const repoBundle = ::testing::AddGlobalTestEnvironment(new RepoBundle);

} // namespace
