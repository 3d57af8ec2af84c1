// An openbox window manager for one GTK test, on the test's own display.
#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

struct WindowManager {
    pid_t pid = 0;
    bool managing = false;

    // Returns once openbox manages the screen (`wmctrl -m` answers), or after a
    // bound that only stops a hung run.
    WindowManager()
    {
        char const* argv[] = { "openbox", "--sm-disable", nullptr };
        if (posix_spawnp(&pid, "openbox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid = 0;
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (
            !(managing = std::system("wmctrl -m >/dev/null 2>&1") == 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    WindowManager(WindowManager const&) = delete;
    WindowManager& operator=(WindowManager const&) = delete;
    ~WindowManager()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};
