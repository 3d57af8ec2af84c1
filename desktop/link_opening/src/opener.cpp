#include <link_opening/opener.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <base/ignore_status.h>

namespace link_opening {

OpenerCommand opener_command(Platform platform, std::string const& path, std::optional<Program> const& program)
{
    if (platform == Platform::MacOS) {
        if (program)
            return { "/usr/bin/open", { path, "-a", std::string(program->application) } };
        return { "/usr/bin/open", { path } };
    }
    if (!program)
        return { "xdg-open", { path } };
    // gio takes a subcommand before the path: `gio open PATH`.
    if (program->accepted == "gio")
        return { "gio", { "open", path } };
    return { linux_executable(*program), { path } };
}

std::string linux_executable(Program const& program)
{
    // Compares the application, not the accepted name, so that "chrome" and "google chrome" both
    // give the same executable.
    if (program.application == "Google Chrome")
        return "google-chrome";
    std::string name(program.accepted);
    return name;
}

base::Result<std::string> find_on_path(std::string const& name)
{
    if (name.empty())
        return base::fail("no program named");
    if (name.find('/') != std::string::npos)
        return name;
    char const* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty PATH element stands for the current folder: "/usr/bin::/bin" tries "./name"
        // second.
        auto candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info {};
        // Folders usually carry the execute bit too, so access() alone would accept a folder of
        // that name.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            break;
        folders.remove_prefix(colon + 1);
    }
    return base::fail(name + " is not installed (not found on PATH)");
}

// Started from an intermediate child that exits at once, so the opener is
// adopted by init and never becomes our child. The opener's exec failure comes
// back through a close-on-exec pipe; its success closes the pipe.
base::Result<> start_detached(OpenerCommand const& command)
{
    auto program = TRY(find_on_path(command.program));
    // Everything the children need is prepared here: after fork only
    // async-signal-safe calls are made.
    std::vector<char*> argv;
    // argv points into `program` and `arguments`, so neither may be changed or destroyed before
    // the forks.
    argv.push_back(program.data());
    std::vector<std::string> arguments = command.arguments;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return base::fail(std::string("cannot start ") + program + ": " + std::strerror(errno));
    pid_t child = fork();
    if (child < 0) {
        // Saved first, as close() may overwrite errno.
        int error = errno;
        close(report[0]);
        close(report[1]);
        return base::fail(std::string("cannot start ") + program + ": " + std::strerror(error));
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        pid_t opener = fork();
        if (opener == 0) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                // When a standard stream was closed, open() may itself return 0 to 2, and that
                // descriptor has to stay open.
                if (null > 2)
                    close(null);
            }
            execv(argv[0], argv.data());
            int error = errno;
            base::ignore_status(write(report[1], &error, sizeof error),
                "a forked child has no other way to report; without it the parent takes the start as done");
            // Unlike exit(), _exit() neither runs the exit handlers nor flushes the stdio buffers
            // copied from the parent.
            _exit(127);
        }
        if (opener < 0) {
            int error = errno;
            base::ignore_status(write(report[1], &error, sizeof error),
                "a forked child has no other way to report; without it the parent takes the start as done");
        }
        _exit(0);
    }
    // The parent's own write end must go, or the read below would never see end of file.
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    // Blocks until the opener's exec or exit closes the last write end. An int is small enough for
    // an atomic pipe write, so it arrives whole or not at all.
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == sizeof error)
        return base::fail(std::string("cannot start ") + program + ": " + std::strerror(error));
    return {};
}

}
