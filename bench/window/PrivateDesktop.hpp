#pragma once
// A desktop of the benchmarks' own, on which they launch windowed programs: a throwaway home with
// its XDG folders, a private Xvfb display (the first free number), and a private D-Bus session
// bus with an unlocked gnome-keyring in it, so nothing reaches the user's display, bus, keyring or
// data. It lives for the whole run and ends every process it started.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.hpp"

namespace kovra::bench {

class PrivateDesktop {
public:
    // Started on first use; throws Unavailable (Xvfb, dbus-daemon or gnome-keyring missing).
    static PrivateDesktop& shared();

    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // ":N"
    const std::string& display() const { return display_; }
    const std::filesystem::path& home() const { return home_; }
    // The environment of a program run on it: the display, the bus, the home and its folders.
    const std::vector<std::string>& environment() const { return environment_; }

private:
    PrivateDesktop();
    void start();
    void end();

    std::filesystem::path scratch_, home_;
    std::string display_;
    std::vector<std::string> environment_;
    std::unique_ptr<ChildProcess> server_, bus_, keyring_;
};

} // namespace kovra::bench
