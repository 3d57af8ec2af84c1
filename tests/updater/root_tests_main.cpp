// The root installer's tests and those of the way to it run as root in a mount
// namespace of their own, whose /tmp is a fresh tmpfs that only root may
// change (mode 0755). A folder made there can be root's alone all the way up
// to "/", as one in /opt is, which no folder under the machine's /tmp (sticky
// and writable by everyone) ever is. The namespace ends with the process.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Without root the tests skip themselves; nothing to set up.
    if (geteuid() == 0) {
        // Still one thread here, as unshare wants.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tandrel-root-tests", "/tmp", "tmpfs", MS_NOSUID, "mode=0755") != 0) {
            std::fprintf(
                stderr, "cannot give the root installer's tests a /tmp of their own: %s\n", std::strerror(errno));
            return 1;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
