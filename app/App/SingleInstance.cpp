#include "App/SingleInstance.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include "App/LocalListener.hpp"
#include "Encoding/Json.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/PrivateFolders.hpp"

namespace kovra::SingleInstance {

namespace {

int lockFile = -1;
bool holdsLock = false;
// A request is an argument vector: a megabyte is plenty. A sender that is still writing after ten
// seconds is stuck, and a handful of starts at once is all a user makes.
constexpr LocalListener::Limits requestLimits {1 << 20, std::chrono::seconds(10), 16};
std::optional<uid_t> userForTesting;

uid_t listeningUser()
{
    return userForTesting ? *userForTesting : ::getuid();
}

std::string folderText()
{
    std::string text = LegacyStorage::dataFolder().lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A folder only we can enter: ours, not a link, no access for the group or others.
bool isPrivateFolder(const std::filesystem::path& folder)
{
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

// The user's runtime folder (private to the user by the XDG rules), else a folder of our own in
// the temporary folder. Anyone may create that name first, so it is used only when it is private
// to us; otherwise there is none, and no request is sent or received.
std::optional<std::filesystem::path> runtimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) return runtime;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::filesystem::path base = temporary && temporary[0] == '/' ? temporary : "/tmp";
    std::filesystem::path own = base / ("kovra-" + std::to_string(::getuid()));
    ::mkdir(own.c_str(), 0700);
    if (isPrivateFolder(own)) return own;
    std::fprintf(stderr, "kovra: %s is not a private folder of this user; instances cannot talk to each other\n",
                 own.c_str());
    return std::nullopt;
}

std::vector<std::string> argvFromRequest(std::string_view bytes)
{
    std::vector<std::string> argv;
    try {
        Json request = Json::parse(bytes);
        const Json* list = request.find("argv");
        if (!list || !list->array()) return argv;
        for (const Json& element : *list->array())
            if (const std::string* text = element.string()) argv.push_back(*text);
    } catch (const JsonError&) {
    }
    return argv;
}

} // namespace

bool acquire()
{
    std::error_code ignored;
    std::filesystem::path folder = LegacyStorage::dataFolder();
    PrivateFolders::create(folder, ignored);
    std::filesystem::path file = folder / LegacyStorage::instanceLockFileName;
    lockFile = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFile < 0) {
        // The process then hands its arguments over like a second instance; say why, or a start
        // that does nothing at all would be a mystery.
        int error = errno;
        std::fprintf(stderr, "kovra: cannot open the lock file %s: %s\n", file.c_str(), std::strerror(error));
        return false;
    }
    holdsLock = ::flock(lockFile, LOCK_EX | LOCK_NB) == 0;
    return holdsLock;
}

std::string notificationName()
{
    // Qt's SHA-256, not libcrypto's: the name is needed before the first frame, and libcrypto is
    // loaded only later. The digest is the same either way.
    const std::string folder = folderText();
    const QByteArrayView bytes(folder.data(), static_cast<qsizetype>(folder.size()));
    const std::string digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    return "com.vantri.kovra-desktop.second-instance." + digest.substr(0, 12);
}

std::optional<std::filesystem::path> socketPath()
{
    auto folder = runtimeFolder();
    if (!folder) return std::nullopt;
    return *folder / (notificationName() + ".sock");
}

void forward(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    JsonArray list;
    for (const auto& argument : argv) list.emplace_back(argument);
    JsonObject request;
    request.set("argv", Json(std::move(list)));
    if (auto socket = socketPath()) LocalListener::send(*socket, Json(std::move(request)).dump(), limit);
}

void listen(QObject* owner, std::function<void(const std::vector<std::string>&)> handler, TimerSource& timers)
{
    auto socket = socketPath();
    if (!socket) return;
    // Holding the instance lock, a socket file left here belongs to a process that has ended.
    LocalListener::create(*socket, holdsLock, requestLimits, listeningUser, timers,
                          [handler = std::move(handler)](const std::string& request) {
                              // A request without a usable argument list still asks for the window.
                              handler(argvFromRequest(request));
                          },
                          owner);
}

void setListeningUserForTesting(std::optional<uid_t> user)
{
    userForTesting = user;
}

bool isBackgroundRun(const std::vector<std::string>& argv)
{
    return std::find(argv.begin(), argv.end(), "--background-run") != argv.end();
}

} // namespace kovra::SingleInstance
