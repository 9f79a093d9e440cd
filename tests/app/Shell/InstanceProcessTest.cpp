// The real program, started as separate processes on data folders of their own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fstream>
#include <sstream>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include "App/AppModel.hpp"
#include "App/SingleInstance.hpp"
#include "Crypto/KeccakLibrary.hpp"
#include "Encoding/Json.hpp"
#include "EventuallyTrue.hpp"
#include "PrivateKeyring.hpp"
#include "QtTestApp.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/SystemKeychain.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

constexpr int deadlineMs = 20000;

using test::eventually;

// One data folder with its runtime, state and trace files.
struct Instance {
    explicit Instance(const std::filesystem::path& folder) : root(folder)
    {
        std::filesystem::create_directories(root / "runtime");
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KOVRA_USER_DATA_DIR", QString::fromStdString((root / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root / "runtime").string()));
        env.insert("XDG_STATE_HOME", QString::fromStdString((root / "state").string()));
        env.insert("KOVRA_SHELL_TRACE", QString::fromStdString((root / "trace").string()));
        env.insert("KOVRA_USE_KEYCHAIN_FALLBACK", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    void start(QProcess& process, const QStringList& arguments = {}) const
    {
        process.setProcessEnvironment(environment());
        process.start(KOVRA_EXECUTABLE, arguments);
    }

    // Starts the running instance and waits until its window is up.
    bool run(QProcess& process) const
    {
        start(process);
        return eventually([&] { return traced("ready"); });
    }

    // Starts a process that finds the lock taken; it must leave with status 0.
    int forward(const QStringList& arguments) const
    {
        QProcess second;
        start(second, arguments);
        if (!second.waitForFinished(deadlineMs)) return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    }

    // Where the running instance of this data folder listens.
    std::filesystem::path socketPath() const
    {
        test::ScopedEnv folder("KOVRA_USER_DATA_DIR", (root / "data").c_str());
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", (root / "runtime").c_str());
        return *SingleInstance::socketPath();
    }

    std::string trace() const { return test::readFile(root / "trace"); }
    bool traced(const std::string& line) const { return trace().find(line + "\n") != std::string::npos; }

    std::filesystem::path root;
};

sockaddr_un addressOf(const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// The trace line of a hand-over: the executable's path, then the arguments.
std::string forwardedLine(const std::vector<std::string>& arguments)
{
    JsonArray list {Json(std::string(KOVRA_EXECUTABLE))};
    for (const auto& argument : arguments) list.emplace_back(argument);
    return "forwarded " + Json(std::move(list)).dump();
}

int stop(QProcess& process)
{
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(deadlineMs)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

} // namespace

TEST(Instances, ASecondStartHandsItsArgumentsToTheFirst)
{
    test::qtApp();
    test::TempDir dir;
    Instance instance(dir.path());
    QProcess first;
    instance.start(first);
    ASSERT_TRUE(eventually([&] { return instance.traced("ready"); })) << instance.trace();

    EXPECT_EQ(instance.forward({"kovra://wallet/send", "caf\u00e9 \"quoted\"", "kovra://swap"}), 0);
    std::string expected = std::string("forwarded [\"") + KOVRA_EXECUTABLE +
                           "\",\"kovra://wallet/send\",\"caf\xC3\xA9 \\\"quoted\\\"\",\"kovra://swap\"]";
    EXPECT_TRUE(eventually([&] { return instance.traced(expected); })) << instance.trace();
    // A fresh data folder has no wallet: links wait for an unlocked wallet and open no route.
    EXPECT_EQ(instance.trace().find("route /wallet/send"), std::string::npos) << instance.trace();

    // A headless start while the window runs is forwarded too, flag and all.
    EXPECT_EQ(instance.forward({"--background-run"}), 0);
    EXPECT_TRUE(eventually([&] {
        return instance.traced(std::string("forwarded [\"") + KOVRA_EXECUTABLE + "\",\"--background-run\"]");
    })) << instance.trace();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Quitting releases the lock: the next start is the running instance.
    EXPECT_EQ(stop(first), 0);
    EXPECT_TRUE(instance.traced("quit"));
    std::filesystem::remove(dir / "trace");
    QProcess next;
    instance.start(next);
    EXPECT_TRUE(eventually([&] { return instance.traced("ready"); })) << instance.trace();
    EXPECT_EQ(stop(next), 0);
    std::string log = test::readFile(dir / "state" / "kovra-desktop" / "native.log");
    EXPECT_NE(log.find("] launched\n"), std::string::npos) << log;
}

// A start after a crash finds the dead instance's socket file; it takes its place, and arguments of
// any length and script still arrive whole.
TEST(Instances, ALeftoverSocketIsReplacedAndLongArgumentsArrive)
{
    test::qtApp();
    test::TempDir dir;
    Instance instance(dir.path());
    const auto path = instance.socketPath();
    int crashed = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = addressOf(path);
    ASSERT_EQ(::bind(crashed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(crashed);
    ASSERT_TRUE(std::filesystem::exists(path));

    QProcess first;
    ASSERT_TRUE(instance.run(first)) << instance.trace();
    // Three arguments of about 100 kB each: more than a socket holds at once.
    std::string cyrillic;
    for (int i = 0; i < 50000; ++i) cyrillic += "\xD0\xB6";
    const std::vector<std::string> arguments = {"kovra://wallet/send", cyrillic, std::string(100000, 'a') + "\xF0\x9F\x94\x91",
                                                "\xE9\x92\xB1\xE5\x8C\x85 \"\\\n"};
    QStringList list;
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    EXPECT_EQ(instance.forward(list), 0);
    EXPECT_TRUE(eventually([&] { return instance.traced(forwardedLine(arguments)); }));
    EXPECT_EQ(stop(first), 0);
}

// Connections that send garbage, too much, or stop half-way neither end nor hold up the running
// instance: the next proper start is still heard. Garbage asks for the window, as a start without
// arguments does.
TEST(Instances, BrokenConnectionsDoNotStopTheHandOver)
{
    test::qtApp();
    test::TempDir dir;
    Instance instance(dir.path());
    QProcess first;
    ASSERT_TRUE(instance.run(first)) << instance.trace();
    const auto path = instance.socketPath();

    auto connectTo = [&] {
        int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = addressOf(path);
        EXPECT_EQ(::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return descriptor;
    };
    auto sendAll = [](int descriptor, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    };
    int garbage = connectTo();
    EXPECT_TRUE(sendAll(garbage, std::string("\xff\x00{\"argv\":[1,", 12)));
    ::close(garbage);
    EXPECT_TRUE(eventually([&] { return instance.traced("forwarded []"); })) << instance.trace();

    // Past the megabyte the instance closes the connection and the sender's writes fail.
    int tooMuch = connectTo();
    EXPECT_FALSE(sendAll(tooMuch, R"({"argv":[")" + std::string(2 << 20, 'a')));
    ::close(tooMuch);

    int stalled = connectTo();
    EXPECT_TRUE(sendAll(stalled, R"({"argv":["kovra://wal)"));
    EXPECT_EQ(instance.forward({"kovra://swap"}), 0);
    EXPECT_TRUE(eventually([&] { return instance.traced(forwardedLine({"kovra://swap"})); })) << instance.trace();
    EXPECT_EQ(first.state(), QProcess::Running);
    ::close(stalled);

    std::string trace = instance.trace();
    std::size_t count = 0;
    for (auto at = trace.find("forwarded "); at != std::string::npos; at = trace.find("forwarded ", at + 1)) ++count;
    EXPECT_EQ(count, 2u) << trace;
    EXPECT_EQ(stop(first), 0);
}

// The running program writes no core file from its start, and its secret buffers are left out of any
// dump and locked in memory (the heap that holds them is made by the first of them, as storage opens):
// what the kernel shows of it in /proc.
TEST(Instances, TheRunningProgramKeepsSecretsOutOfDumps)
{
    test::qtApp();
    test::TempDir dir;
    Instance instance(dir.path());
    QProcess process;
    instance.start(process);
    ASSERT_TRUE(eventually([&] { return instance.traced("ready"); })) << instance.trace();
    const std::filesystem::path proc = "/proc/" + std::to_string(process.processId());

    std::string limits = test::readFile(proc / "limits");
    std::string core = limits.substr(limits.find("Max core file size"));
    core = core.substr(0, core.find('\n'));
    std::istringstream fields(core.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << core;
    EXPECT_EQ(hard, "0") << core;

    std::string locked;
    const auto heapLocked = [&] {
        std::string status = test::readFile(proc / "status");
        locked = status.substr(status.find("VmLck:"));
        locked = locked.substr(0, locked.find('\n'));
        return locked != "VmLck:\t       0 kB";
    };
    EXPECT_TRUE(eventually(heapLocked)) << "the secure heap is locked: " << locked;

    // The kernel's own [vvar] pages are left out of dumps too, but never locked.
    const auto secureHeap = [&] {
        std::istringstream lines(test::readFile(proc / "smaps"));
        for (std::string line; std::getline(lines, line);) {
            line += ' ';
            if (line.rfind("VmFlags:", 0) == 0 && line.find(" dd ") != std::string::npos && line.find(" lo ") != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(eventually(secureHeap)) << "a locked mapping left out of core dumps";
    EXPECT_EQ(stop(process), 0);
}

TEST(Instances, TwoDataFoldersRunSideBySide)
{
    test::qtApp();
    test::TempDir dir;
    Instance one(dir / "one");
    Instance two(dir / "two");
    QProcess first;
    QProcess second;
    one.start(first);
    two.start(second);
    ASSERT_TRUE(eventually([&] { return one.traced("ready") && two.traced("ready"); }));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second.state(), QProcess::Running);

    EXPECT_EQ(two.forward({"kovra://wallet/send"}), 0);
    EXPECT_TRUE(eventually([&] {
        return two.traced(std::string("forwarded [\"") + KOVRA_EXECUTABLE + "\",\"kovra://wallet/send\"]");
    })) << two.trace();
    EXPECT_EQ(one.trace().find("forwarded"), std::string::npos);
    EXPECT_EQ(stop(first), 0);
    EXPECT_EQ(stop(second), 0);
}

TEST(Instances, HeadlessStarts)
{
    test::qtApp();
    test::TempDir dir;
    Instance instance(dir.path());
    // The data folder comes from the environment, so the login item is not managed: the
    // background run runs its update check and the process quits when it ends.
    QProcess headless;
    instance.start(headless, {"--background-run"});
    ASSERT_TRUE(headless.waitForFinished(deadlineMs));
    EXPECT_EQ(headless.exitCode(), 0);
    std::string log = test::readFile(dir / "state" / "kovra-desktop" / "native.log");
    EXPECT_NE(log.find("] launched (background run)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] background run: start (launch)\n"), std::string::npos) << log;
}

TEST(Instances, AnUnopenableLockFileIsReported)
{
    test::qtApp();
    test::TempDir dir;
    Instance instance(dir.path());
    std::ofstream(dir / "data") << "a file where the data folder should be";
    QProcess process;
    instance.start(process, {"kovra://wallet"});
    ASSERT_TRUE(process.waitForFinished(deadlineMs));
    EXPECT_EQ(process.exitCode(), 0);
    std::string errors = process.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("kovra: cannot open the lock file " + (dir / "data" / "native.lock").string() + ": "),
              std::string::npos)
        << errors;
}

TEST(Instances, RequestsFromAnotherUserOrTooLargeAreRefused)
{
    QApplication& app = test::qtApp();
    test::TempDir dir;
    test::ScopedEnv folder("KOVRA_USER_DATA_DIR", (dir / "data").c_str());
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    QObject owner;
    std::vector<std::vector<std::string>> received;
    SingleInstance::listen(&owner, [&](const std::vector<std::string>& argv) { received.push_back(argv); });

    // Sends one request and waits until the connection is closed: by the listener when it
    // refuses the request, else by the sender once everything is written.
    auto send = [&](const QByteArray& payload, bool listenerCloses) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(SingleInstance::socketPath()->string()));
        if (!socket.waitForConnected(deadlineMs)) return false;
        socket.write(payload);
        if (!listenerCloses) {
            socket.flush();
            socket.disconnectFromServer();
        }
        return eventually([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    };
    const QByteArray request = R"({"argv":["kovra","kovra://wallet"]})";

    SingleInstance::setListeningUserForTesting(::getuid() + 1); // as if the sender were someone else
    ASSERT_TRUE(send(request, true));
    SingleInstance::setListeningUserForTesting(std::nullopt);
    QByteArray huge = R"({"argv":["kovra",")" + QByteArray(1 << 20, 'a') + R"("]})";
    ASSERT_TRUE(send(huge, true));
    app.processEvents();
    EXPECT_TRUE(received.empty());

    ASSERT_TRUE(send(R"({"argv":"kovra"})", false)); // no usable list: the window is still asked for
    ASSERT_TRUE(eventually([&] { return received.size() == 1; }));
    ASSERT_TRUE(send(request, false));
    ASSERT_TRUE(eventually([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{}, {"kovra", "kovra://wallet"}}));
}

// Without a runtime folder the socket goes to "kovra-<uid>" in the temporary folder, which anyone
// could have made first: only a private folder of ours is used.
TEST(Instances, TheTemporaryFallbackFolderMustBePrivateToTheUser)
{
    test::qtApp();
    test::TempDir dir;
    test::ScopedEnv folder("KOVRA_USER_DATA_DIR", (dir / "data").c_str());
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    test::ScopedEnv temporary("TMPDIR", dir.path().c_str());
    const auto own = dir / ("kovra-" + std::to_string(::getuid()));

    auto socket = SingleInstance::socketPath();
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->parent_path(), own);
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_all);
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"open to everyone", [&] { std::filesystem::permissions(own, std::filesystem::perms::all); }},
        {"readable by the group", [&] {
             std::filesystem::permissions(own, std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
         }},
        {"a link to a private folder", [&] {
             std::filesystem::remove_all(own);
             std::filesystem::create_directory_symlink(elsewhere, own);
         }},
        {"a file", [&] {
             std::filesystem::remove_all(own);
             std::ofstream(own) << "";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(own);
        std::filesystem::create_directory(own);
        c.prepare();
        EXPECT_FALSE(SingleInstance::socketPath());
        QObject owner;
        SingleInstance::listen(&owner, [](const std::vector<std::string>&) {});
        EXPECT_TRUE(owner.findChildren<QObject*>().isEmpty()) << "no listener in a folder others reach";
        SingleInstance::forward({"kovra"}); // sends nothing, and must not hang or crash
    }
}

TEST(DesktopEntry, TheInstallStepDeclaresTheLinkScheme)
{
    test::qtApp();
    test::TempDir dir;
    // A prefix with a space, a dollar sign and a percent sign, all of which the Exec key escapes.
    std::filesystem::path prefix = dir / "my apps $HOME 100%";
    QProcess install;
    install.start(KOVRA_CMAKE_COMMAND, {"--install", KOVRA_BUILD_DIR, "--prefix", QString::fromStdString(prefix.string())});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    std::string entry = test::readFile(prefix / "share" / "applications" / "kovra.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/kovra;\n"), std::string::npos) << entry;
    std::string exec = "\nExec=\"" + dir.path().string() + "/my apps \\\\$HOME 100%%/bin/kovra\" %u\n";
    EXPECT_NE(entry.find(exec), std::string::npos) << entry;
    EXPECT_TRUE(std::filesystem::exists(prefix / "bin" / "kovra"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "bin" / "bundle.json"));
    // The program carries its Keccak module: nothing else is installed beside it.
    EXPECT_FALSE(std::filesystem::exists(prefix / "bin" / "libkovra_keccak.so"));
}

namespace {

// The libraries of /proc/<pid>/maps that only later work needs: the HTTP client's library (with its
// own TLS, Kerberos and LDAP libraries), the QR code library, Crypto++ and our Keccak module over it,
// and Qt's image format plugins. Only a mapping with code counts as loaded: Qt's plugin loader maps
// a plugin file for a moment, without its code, to read its metadata.
std::vector<std::string> laterLibrariesLoaded(const QProcess& process)
{
    std::istringstream maps(test::readFile("/proc/" + std::to_string(process.processId()) + "/maps"));
    std::vector<std::string> loaded;
    for (std::string line; std::getline(maps, line);) {
        // address perms offset device inode path
        std::istringstream fields(line);
        std::string address, perms;
        fields >> address >> perms;
        if (perms.find('x') == std::string::npos) continue;
        for (const char* library : {"/libcurl.so", "/libgnutls.so", "/libldap", "/libqrencode.so", "/libcrypto++.so",
                                    "kovra-keccak", "/imageformats/"})
            if (line.find(library) != std::string::npos) loaded.push_back(line.substr(line.find('/')));
    }
    return loaded;
}

// An unlocked keyring for the whole test program: libsecret keeps the bus it first reached.
const test::PrivateKeyring& privateKeyring()
{
    static const test::PrivateKeyring keyring;
    return keyring;
}

// A locked wallet stored in `data` and the private keyring through the application's own storage,
// so the program started over them opens on its unlock screen.
void storeLockedWallet(const std::filesystem::path& data)
{
    const test::PrivateKeyring& keyring = privateKeyring();
    ASSERT_TRUE(keyring.started() && !keyring.address().empty());
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(keyring.address()), "keyring-wait");
        EXPECT_TRUE(eventually([&] { return bus.interface()->isServiceRegistered("org.freedesktop.secrets").value(); }));
    }
    QDBusConnection::disconnectFromBus("keyring-wait");
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", keyring.address().c_str());
    test::ScopedEnv keychain("KOVRA_USE_KEYCHAIN_FALLBACK", nullptr);
    auto model = AppModel::open(data, std::make_shared<SystemKeychain>());
    ASSERT_TRUE(model->hub().session()) << "the stores did not open";
    model->hub().session()->load();
    model->hub().session()->savePassword(SecretString("kovra-test-password"));
    model->hub().session()->finishSignUp(SecretString(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
    model->hub().session()->lock();
    // The program's own one-time import then marks the moment its stores are open.
    model.reset();
    std::filesystem::remove(data / "kovra-native-localstorage-imported");
}

} // namespace

// The first screen does not wait for libraries that only later work needs: they are loaded when
// first used, not with the program, neither on the welcome screen of a new data folder nor on the
// unlock screen over a stored wallet once its stores have opened.
TEST(Instances, TheLaunchLoadsNoLibraryThatOnlyLaterWorkNeeds)
{
    test::qtApp();
    {
        SCOPED_TRACE("the welcome screen");
        test::TempDir dir;
        Instance instance(dir.path());
        QProcess process;
        ASSERT_TRUE(instance.run(process)) << instance.trace();
        EXPECT_EQ(laterLibrariesLoaded(process), std::vector<std::string>{});
        EXPECT_EQ(stop(process), 0);
    }
    {
        SCOPED_TRACE("the unlock screen");
        test::TempDir dir;
        Instance instance(dir.path());
        ASSERT_NO_FATAL_FAILURE(storeLockedWallet(instance.root / "data"));
        QProcessEnvironment environment = instance.environment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(privateKeyring().address()));
        environment.remove("KOVRA_USE_KEYCHAIN_FALLBACK");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(KOVRA_EXECUTABLE, {});
        // The stores have opened and joined the model once the one-time import has left its mark.
        ASSERT_TRUE(eventually([&] {
            return instance.traced("ready") && std::filesystem::exists(instance.root / "data" / "kovra-native-localstorage-imported");
        })) << instance.trace();
        // The session's load and what follows the first paint run meanwhile; none may need them.
        QElapsedTimer watched;
        watched.start();
        std::vector<std::string> loaded;
        while (loaded.empty() && watched.elapsed() < 300) {
            QTest::qWait(25);
            loaded = laterLibrariesLoaded(process);
        }
        EXPECT_EQ(loaded, std::vector<std::string>{});
        EXPECT_EQ(stop(process), 0);
    }
}
