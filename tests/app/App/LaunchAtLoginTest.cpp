/*
 * Compares the systemd units and the autostart entry with fixed texts, then checks which files,
 * marker and systemctl calls come out of initialize and setEnabled. The behaviour tests each build
 * a LoginFolders, which points the Environment at a temporary folder and records systemctl
 * arguments instead of running them. initialize reads the marker and the files already present,
 * writes what is due and then asks systemd to reload, so a test that calls it twice clears the
 * recorded calls in between. The texts are checked first on their own, which lets later tests use
 * serviceUnit and autostartEntry as the expected value.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <QProcess>
#include <QStandardPaths>

#include "App/LaunchAtLogin.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The path stands twice because of the leading "@": systemd runs the first word and passes the
// second as argv[0]. Percent signs are doubled in both, since systemd expands specifiers
// everywhere in the line. The dollar sign is doubled just in the second, because variables are
// expanded in arguments but not in the executable's path.
const std::string goldenService = "[Unit]\n"
                                  "Description=Kovra background update check\n"
                                  "\n"
                                  "[Service]\n"
                                  "Type=exec\n"
                                  "ExecStart=@\"/opt/Kovra Apps/100%% & <co> ${HOME}/kovra\" "
                                  "\"/opt/Kovra Apps/100%% & <co> $${HOME}/kovra\" --background-run\n";

// OnActiveSec=0 fires as soon as the timer starts, which gives the check at login;
// OnUnitActiveSec=300 then counts from the last activation of the service. AccuracySec=1s narrows
// systemd's default window of a minute, which would be coarse against a 300 second period.
const std::string goldenTimer = "[Unit]\n"
                                "Description=Kovra background update check at login and every 300 seconds\n"
                                "\n"
                                "[Timer]\n"
                                "OnActiveSec=0\n"
                                "OnUnitActiveSec=300\n"
                                "AccuracySec=1s\n"
                                "\n"
                                "[Install]\n"
                                "WantedBy=timers.target\n";

// The systemctl callback captures this, so the object must stay where it was built: a copy's
// callback would still record into the original's calls.
struct LoginFolders {
    TempDir dir;
    // Shields the tests from a value in the surrounding environment, because initialize writes
    // nothing while a custom data folder is named there.
    ScopedEnv custom{"KOVRA_USER_DATA_DIR", nullptr};
    std::vector<QStringList> calls;
    LaunchAtLogin::Environment env;

    LoginFolders()
    {
        env.configFolder = dir / "config";
        env.dataFolder = dir / "data";
        env.executable = "/opt/kovra/kovra";
        // Running the continuation at once means a chain of commands is fully recorded by the time
        // initialize or setEnabled returns, with no event loop. The check is needed because
        // calling an empty std::function throws.
        env.systemctl = [this](const QStringList& arguments, std::function<void()> then) {
            calls.push_back(arguments);
            if (then) then();
        };
    }
    std::string marker() const { return readText(dir / "data" / "kovra-launch-at-login.json"); }
    void writeMarker(const std::string& text)
    {
        // An output stream does not create missing parent folders, and the marker is written
        // before initialize has had a chance to make them.
        std::filesystem::create_directories(dir / "data");
        writeText(dir / "data" / "kovra-launch-at-login.json", text);
    }
    // A missing file gives an empty string and no error, so tests that care about existence ask
    // the file system instead.
    static std::string readText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void writeText(const std::filesystem::path& file, const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the next call reads it.
        std::ofstream(file, std::ios::binary) << text;
    }
};

// The order matters: the old timer is stopped, systemd rereads the unit files, and the new timer
// is then enabled and started. The disabling test takes the first two entries by index, so
// inserting or reordering calls changes its expectation too.
const std::vector<QStringList> reloadCalls = {
    {"--user", "disable", "--now", "com.vantri.kovra-desktop.login.timer"},
    {"--user", "daemon-reload"},
    {"--user", "enable", "--now", "com.vantri.kovra-desktop.login.timer"},
};

} // namespace

TEST(LaunchAtLoginUnits, EqualTheGoldenTexts)
{
    EXPECT_EQ(LaunchAtLogin::serviceUnit("/opt/Kovra Apps/100% & <co> ${HOME}/kovra"), goldenService);
    EXPECT_EQ(LaunchAtLogin::timerUnit(), goldenTimer);
    // Two layers of escaping meet here. Quoting the Exec argument puts a backslash before a quote,
    // backtick, dollar sign or backslash, and the desktop file's string rules then double each
    // backslash. A quote therefore ends up behind two backslashes, and a single backslash becomes
    // four. The percent sign is doubled because it starts a field code.
    EXPECT_EQ(LaunchAtLogin::autostartEntry("/opt/K\"o`v$r\\a 5%/kovra"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kovra background update check\n"
              "Exec=\"/opt/K\\\\\"o\\\\`v\\\\$r\\\\\\\\a 5%%/kovra\" --background-run\n"
              "NoDisplay=true\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(LaunchAtLoginUnits, RefusePathsAUnitFileCannotHold)
{
    // The two flags say whether a text is produced at all; a refusal is an empty optional.
    struct Case {
        const char* path;
        bool service;
        bool autostart;
    };
    // A newline would let the rest of the path become directives of its own, here an ExecStartPre
    // line, so both formats refuse it. Quotes and backslashes separate the formats: the unit
    // refuses them while the autostart entry can escape them. Letters outside ASCII pass in both.
    for (const Case& c : {Case{"/opt/kovra\n[Service]\nExecStartPre=/bin/rm/kovra", false, false},
                          Case{"/opt/kovra\r/kovra", false, false}, Case{"/opt/ko\tvra", false, false},
                          Case{"kovra", false, false}, Case{"", false, false},
                          Case{"/opt/\"kovra\"/kovra", false, true}, Case{"/opt/it's/kovra", false, true},
                          Case{"/opt/back\\slash/kovra", false, true}, Case{"/opt/ünï/kovra", true, true}}) {
        EXPECT_EQ(LaunchAtLogin::serviceUnit(c.path).has_value(), c.service) << c.path;
        EXPECT_EQ(LaunchAtLogin::autostartEntry(c.path).has_value(), c.autostart) << c.path;
    }
}

TEST(LaunchAtLoginUnits, PassSystemdVerification)
{
    QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
    TempDir dir;
    // A real executable at an awkward path: spaces, "%", "&", "<", ">" and "$" (which systemd would
    // expand, as ${HOME}, in an argument).
    auto folder = dir / "Kovra Apps/100% & <co> $HOME ${HOME}";
    std::filesystem::create_directories(folder);
    // The verification looks for the program named in ExecStart, so a real executable has to stand
    // at that path.
    std::filesystem::copy_file("/bin/true", folder / "kovra");
    auto service = LaunchAtLogin::serviceUnit((folder / "kovra").string());
    ASSERT_TRUE(service);
    auto units = dir / "units";
    std::filesystem::create_directories(units);
    LoginFolders::writeText(units / "com.vantri.kovra-desktop.login.service", *service);
    LoginFolders::writeText(units / "com.vantri.kovra-desktop.login.timer", LaunchAtLogin::timerUnit());
    QProcess process;
    // The units are passed by bare file name, which is resolved from this folder.
    process.setWorkingDirectory(QString::fromStdString(units.string()));
    // Diagnostics go to standard error; merging the channels lets readAll return them for the
    // failure messages and the text search below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(analyze, {"verify", "com.vantri.kovra-desktop.login.service", "com.vantri.kovra-desktop.login.timer"});
    ASSERT_TRUE(process.waitForFinished(60'000));
    QString output = QString::fromLocal8Bit(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // A warning need not change the exit code, so the output is searched as well.
    EXPECT_FALSE(output.contains("special characters")) << output.toStdString();
}

TEST(LaunchAtLogin, CustomDataFolderSwitchesItOff)
{
    LoginFolders s;
    // Overrides the fixture's own setting until the end of the test; the guards unwind in reverse
    // order.
    ScopedEnv custom("KOVRA_USER_DATA_DIR", (s.dir / "custom").c_str());
    EXPECT_FALSE(LaunchAtLogin::isSupported());
    LaunchAtLogin::initialize(s.env);
    EXPECT_FALSE(std::filesystem::exists(s.dir / "data"));
    EXPECT_FALSE(std::filesystem::exists(s.dir / "config"));
    EXPECT_TRUE(s.calls.empty());
    ScopedEnv empty("KOVRA_USER_DATA_DIR", "");
    EXPECT_TRUE(LaunchAtLogin::isSupported());
}

TEST(LaunchAtLogin, FirstLaunchWritesTheUnitsAndLoadsThem)
{
    LoginFolders s;
    s.env.executable = "/opt/Kovra Apps/100% & <co> ${HOME}/kovra";
    LaunchAtLogin::initialize(s.env);
    // An empty optional is unequal to any string, so this comparison also requires that a unit was
    // produced for the awkward path.
    EXPECT_EQ(LoginFolders::readText(LaunchAtLogin::serviceFile(s.env)), LaunchAtLogin::serviceUnit(*s.env.executable));
    EXPECT_EQ(LoginFolders::readText(LaunchAtLogin::timerFile(s.env)), goldenTimer);
    EXPECT_EQ(LaunchAtLogin::serviceFile(s.env), s.dir / "config/systemd/user/com.vantri.kovra-desktop.login.service");
    EXPECT_EQ(s.calls, reloadCalls);
    // The space before the colon is how the marker is written out. The markers the later tests
    // write by hand lack it, so a match there shows that initialize wrote the file.
    EXPECT_NE(s.marker().find("\"initialized\" : true"), std::string::npos) << s.marker();
    EXPECT_TRUE(LaunchAtLogin::agentFileExists(s.env));

    // Nothing changed: no write, no systemctl.
    s.calls.clear();
    struct stat before {};
    ::stat(LaunchAtLogin::serviceFile(s.env).c_str(), &before);
    LaunchAtLogin::initialize(s.env);
    struct stat after {};
    ::stat(LaunchAtLogin::serviceFile(s.env).c_str(), &after);
    EXPECT_TRUE(s.calls.empty());
    // Renaming a new file over the old one would change the inode number, so equal numbers rule
    // out such a replacement even if the text is the same.
    EXPECT_EQ(before.st_ino, after.st_ino);

    // The application moved: rewritten and reloaded.
    s.env.executable = "/usr/lib/kovra/kovra";
    // The marker already says initialized, yet the unit is refreshed because its file is still
    // there. With the same marker and no file, nothing is created, as the next test shows.
    LaunchAtLogin::initialize(s.env);
    EXPECT_EQ(LoginFolders::readText(LaunchAtLogin::serviceFile(s.env)), LaunchAtLogin::serviceUnit("/usr/lib/kovra/kovra"));
    EXPECT_EQ(s.calls, reloadCalls);

    // A background run rewrites a changed text but never calls systemctl.
    s.calls.clear();
    s.env.executable = "/usr/local/bin/kovra";
    s.env.backgroundRun = true;
    LaunchAtLogin::initialize(s.env);
    // The file is current again, but systemd keeps the definition it has loaded until a later
    // reload.
    EXPECT_EQ(LoginFolders::readText(LaunchAtLogin::serviceFile(s.env)), LaunchAtLogin::serviceUnit("/usr/local/bin/kovra"));
    EXPECT_TRUE(s.calls.empty());
}

TEST(LaunchAtLogin, AUserWhoRemovedTheTimerKeepsItRemoved)
{
    LoginFolders s;
    // A true marker without unit files means the setup ran once and the files were removed since,
    // so creating them again would undo the user's choice.
    s.writeMarker(R"({"initialized": true})");
    LaunchAtLogin::initialize(s.env);
    EXPECT_FALSE(LaunchAtLogin::agentFileExists(s.env));
    EXPECT_TRUE(s.calls.empty());
}

TEST(LaunchAtLogin, OnlyTheBooleanTrueCountsAsInitialized)
{
    for (const char* marker : {R"({"initialized": false})", R"({"initialized": "true"})", R"({"initialized": 1})", ""}) {
        // Each marker needs fresh folders, because a completed setup leaves a true marker and unit
        // files that would decide the next round.
        LoginFolders s;
        s.writeMarker(marker);
        LaunchAtLogin::initialize(s.env);
        EXPECT_TRUE(LaunchAtLogin::agentFileExists(s.env)) << marker;
        EXPECT_NE(s.marker().find("\"initialized\" : true"), std::string::npos) << marker;
    }
}

TEST(LaunchAtLogin, ACorruptMarkerStopsTheSetupAndStaysAsItIs)
{
    // The second text is valid JSON but not an object, and it is handled like one that cannot be
    // parsed. An object with a wrong value, in contrast, is overwritten, as in the test above.
    for (const char* marker : {"{not json", "[1,2]"}) {
        LoginFolders s;
        s.writeMarker(marker);
        LaunchAtLogin::initialize(s.env);
        EXPECT_FALSE(LaunchAtLogin::agentFileExists(s.env));
        EXPECT_EQ(s.marker(), marker);
        EXPECT_TRUE(s.calls.empty());
    }
}

TEST(LaunchAtLogin, WithoutAUserManagerAnAutostartEntryServes)
{
    LoginFolders s;
    // Without a running user manager there is nothing to load a timer, so the desktop's autostart
    // folder takes over and systemctl is not called. agentFileExists accepts either form.
    s.env.userManagerRuns = false;
    LaunchAtLogin::initialize(s.env);
    EXPECT_EQ(LoginFolders::readText(LaunchAtLogin::autostartFile(s.env)), LaunchAtLogin::autostartEntry("/opt/kovra/kovra"));
    EXPECT_EQ(LaunchAtLogin::autostartFile(s.env), s.dir / "config/autostart/com.vantri.kovra-desktop.login.desktop");
    EXPECT_FALSE(std::filesystem::exists(LaunchAtLogin::timerFile(s.env)));
    EXPECT_TRUE(LaunchAtLogin::agentFileExists(s.env));
    EXPECT_TRUE(s.calls.empty());
}

TEST(LaunchAtLogin, APathUnitsCannotHoldFallsBackToAutostartAndANewlineToNothing)
{
    LoginFolders s;
    // An apostrophe is refused by serviceUnit and accepted by autostartEntry, which selects the
    // fallback.
    s.env.executable = "/opt/it's/kovra";
    LaunchAtLogin::setEnabled(true, s.env);
    EXPECT_FALSE(std::filesystem::exists(LaunchAtLogin::serviceFile(s.env)));
    EXPECT_TRUE(std::filesystem::exists(LaunchAtLogin::autostartFile(s.env)));
    EXPECT_TRUE(s.calls.empty());

    LoginFolders n;
    n.env.executable = "/opt/kovra\nExecStartPre=/bin/evil";
    LaunchAtLogin::setEnabled(true, n.env);
    EXPECT_FALSE(LaunchAtLogin::agentFileExists(n.env));
    // Both formats refuse the newline before anything is written, so not even the folder is
    // created.
    EXPECT_FALSE(std::filesystem::exists(n.dir / "config"));
}

TEST(LaunchAtLogin, DisablingRemovesTheFilesAndUnloads)
{
    LoginFolders s;
    LaunchAtLogin::setEnabled(true, s.env);
    s.calls.clear();
    LaunchAtLogin::setEnabled(false, s.env);
    EXPECT_FALSE(LaunchAtLogin::agentFileExists(s.env));
    EXPECT_FALSE(std::filesystem::exists(LaunchAtLogin::serviceFile(s.env)));
    EXPECT_EQ(s.calls, (std::vector<QStringList>{reloadCalls[0], reloadCalls[1]}));
    s.calls.clear();
    // With no files left there is nothing to unload, so a second disabling makes no calls.
    LaunchAtLogin::setEnabled(false, s.env);
    EXPECT_TRUE(s.calls.empty());
}
