#pragma once
// An unlocked gnome-keyring on a session bus of its own, for tests that start the real program over
// a wallet stored in the keychain: the daemon keeps its files in a throwaway home and is unlocked
// with a throwaway password. Without Qt, so it can live until the test program ends (see
// PrivateSessionBus).
#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "PrivateSessionBus.hpp"
#include "TestSupport.hpp"

namespace kovra::test {

class PrivateKeyring {
public:
    PrivateKeyring()
    {
        if (bus_.address().empty()) return;
        const std::string home = home_.path().string();
        const char* path = std::getenv("PATH");
        std::vector<std::string> variables = {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "HOME=" + home,
                                              "XDG_DATA_HOME=" + home + "/share", "XDG_RUNTIME_DIR=" + home,
                                              std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
        std::vector<char*> environment;
        for (auto& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::string arguments[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        int input[2];
        if (::pipe(input) != 0) return;
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The password comes on standard input; what the daemon prints is of no use here.
            ::dup2(input[0], 0);
            if (quiet >= 0) ::dup2(quiet, 1);
            ::close(input[0]);
            ::close(input[1]);
            ::execvpe(argv[0], argv.data(), environment.data());
            ::_exit(127);
        }
        ::close(input[0]);
        if (quiet >= 0) ::close(quiet);
        if (pid_ > 0) [[maybe_unused]] auto written = ::write(input[1], password.data(), password.size());
        ::close(input[1]);
    }
    ~PrivateKeyring()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // The bus the keyring serves (it registers there a moment after it starts); empty when the bus
    // could not be started.
    const std::string& address() const { return bus_.address(); }
    bool started() const { return pid_ > 0; }

    static constexpr std::string_view password = "kovra-test-keyring";

private:
    PrivateSessionBus bus_;
    TempDir home_;
    pid_t pid_ = -1;
};

} // namespace kovra::test
