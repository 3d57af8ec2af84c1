// Programs started with posix_spawnp and waited for.

#include "process.h"

#include <cerrno>

#include <spawn.h>
#include <sys/wait.h>

// Runs a program, looked up through PATH and given this process's environment, and returns its
// exit code; no value means it could not be started or waited for, or was ended by a signal.
extern char** environ;

namespace updater {

std::optional<int> run_program(std::vector<std::string> const& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

}
