#pragma once
// The log file of a test process. The application logs to one file per process, chosen on first
// use; tests that read log lines all go through this so that file is a folder living as long as
// the process, never the user's own log or a test's temporary folder.
#include <filesystem>

#include "App/Log.hpp"
#include "TestSupport.hpp"

namespace kovra::test {

inline const std::filesystem::path& processLog()
{
    static const std::filesystem::path file = [] {
        static TempDir folder;
        ScopedEnv state("XDG_STATE_HOME", folder.path().c_str());
        return Log::file();
    }();
    return file;
}

} // namespace kovra::test
