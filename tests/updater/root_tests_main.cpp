// The root installer's tests and those of the way to it run as root in a mount
// namespace of their own, with a fresh tmpfs that only root may change (mode
// 0755) as their TMPDIR. A folder made there can be root's alone all the way
// up to "/", as one in /opt is, which no folder under the machine's /tmp
// (sticky and writable by everyone) ever is. The tmpfs hides what its mount
// point holds, in this namespace only, so the mount point is a root-owned
// folder that holds neither this program nor the sources it was built from
// (a checkout may well live under /tmp). The namespace ends with the process.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool holds(std::filesystem::path const& folder, std::filesystem::path const& path)
{
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// The first of a few standard root-owned folders that may be hidden here.
char const* mount_point()
{
    std::error_code error;
    auto const program = std::filesystem::canonical("/proc/self/exe", error);
    auto const sources = std::filesystem::weakly_canonical(TANDREL_TEST_SOURCE_DIR, error);
    for (char const* candidate : std::array { "/mnt", "/media", "/srv", "/opt" }) {
        struct stat status {};
        if (lstat(candidate, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != 0
            || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            continue;
        if (holds(candidate, program) || holds(candidate, sources))
            continue;
        return candidate;
    }
    return nullptr;
}

}

int main(int argc, char** argv)
{
    // Without root the tests skip themselves; nothing to set up.
    if (geteuid() == 0) {
        char const* folder = mount_point();
        if (!folder) {
            std::fprintf(stderr,
                "cannot give the root installer's tests a folder of their own: none of /mnt, /media, "
                "/srv and /opt is a root-owned folder apart from the build\n");
            return 1;
        }
        // Still one thread here, as unshare wants.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tandrel-root-tests", folder, "tmpfs", MS_NOSUID, "mode=0755") != 0) {
            std::fprintf(stderr, "cannot give the root installer's tests a folder of their own on %s: %s\n", folder,
                std::strerror(errno));
            return 1;
        }
        // Only this process and its children see the variable; it ends with them.
        setenv("TMPDIR", folder, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
