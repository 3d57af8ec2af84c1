// The privileged path of an installation, with a stand-in pkexec: which way a
// folder is updated (by its user, through the prompt, or refused), what the
// root installer is given, a prompt that leaves the main thread free, and
// changes made while it is open. Also the removal of the package folders that
// earlier versions left in the temporary folder. As root, in a TMPDIR that only
// root may change (root_tests_main.cpp).

#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gio/gio.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <base/ignore_status.h>
#include <updater/install.h>
#include <updater/platform_profile.h>

#include "install_fixture.h"
#include "package_test_support.h"

namespace updater::testing {
namespace {

// How the installing thread reaches the main thread, in the child process.
enum class Runner {
    None,      // no runner: the prompt runs on the installing thread
    MainLoop,  // the child's main thread runs a GLib main loop, as the application's does
    Refuses,   // the event loop is gone
    Drops,     // the function is dropped unrun
};

struct ChildSetup {
    bool as_nobody = true;
    std::string path;
    Runner runner = Runner::MainLoop;
    bool first_rename_denied = false;
    fs::path pkexec = {};          // the stand-in pkexec
    fs::path install_helper = {};  // empty: the folder's own
    fs::path location = {};        // the folder to update; empty: the fixture's
};

struct ChildOutcome {
    std::string error;  // "" on success
    bool runner_asked = false;
    bool ran_on_main_thread = false;
    std::string output = {};  // what the child and its programs wrote to standard output and error
};

// The privileged path needs a user who may not move the folder (or a rename
// that says so), stand-in programs and a main loop of its own, so it runs in a
// child process. The package it installs is signed with the key of the test
// build of the root installer.
class PrivilegedInstallTest : public InstallTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to become another user";
        InstallTest::SetUp();
        put_install_helper(bundle);
        old_bundle = folder_listing(bundle);
        fs::permissions(temp, fs::perms(0777));
        fake_bin = root.path() / "bin";
        runtime = root.path() / "runtime";
        for (auto const& folder : { fake_bin, runtime })
            fs::create_directories(folder);
        fs::permissions(runtime, fs::perms(0777));
        offered = sign_release(root.path() / "offered.tar.gz", release("top", "1.1.0"));
    }

    // Writes the package and its .minisig file beside it; the manifest's form
    // of the signature.
    std::string sign_release(fs::path const& file, std::vector<PackageEntry> const& entries)
    {
        auto const package = make_package(entries);
        write_file(file, std::string(package.begin(), package.end()));
        return sign_with_minisign(install_helper_key(), file, SignatureAlgorithm::Prehashed, release_comment("1.1.0"))
            .value_or("");
    }

    void add_program(std::string const& name, std::string const& script)
    {
        write_file(fake_bin / name, "#!/bin/sh\n" + script + "\n");
        fs::permissions(fake_bin / name, fs::perms(0755));
    }

    ChildOutcome install_in_child(ChildSetup const& setup)
    {
        auto const package_text = read_file(root.path() / "offered.tar.gz");
        std::vector<char> const package(package_text.begin(), package_text.end());
        int channel[2];
        if (pipe(channel) != 0)
            return { .error = "pipe failed" };
        auto const output = root.path() / "child-output";
        write_file(output, "");
        fs::permissions(output, fs::perms(0666));
        pid_t const child = fork();
        if (child == 0) {
            close(channel[0]);
            int const file = open(output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            dup2(file, 1);
            dup2(file, 2);
            auto const outcome = run_child(setup, package);
            auto const answer = std::string(outcome.runner_asked ? "1" : "0") + (outcome.ran_on_main_thread ? "1" : "0")
                + outcome.error;
            base::ignore_status(
                write(channel[1], answer.data(), answer.size()), "the parent reads a short answer as a failure");
            _exit(0);
        }
        close(channel[1]);
        std::string answer;
        char buffer[512];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (answer.size() < 2)
            return { .error = "the child ended without an answer", .output = read_file(output) };
        return { .error = answer.substr(2),
            .runner_asked = answer[0] == '1',
            .ran_on_main_thread = answer[1] == '1',
            .output = read_file(output) };
    }

    // Every entry of the folder is root's, and only root may change it.
    void expect_only_root_may_change(fs::path const& folder)
    {
        std::vector<fs::path> paths { folder };
        for (auto const& entry : fs::recursive_directory_iterator(folder))
            paths.push_back(entry.path());
        for (auto const& path : paths) {
            struct stat status {};
            ASSERT_EQ(lstat(path.c_str(), &status), 0) << path;
            EXPECT_EQ(status.st_uid, 0u) << path;
            EXPECT_EQ(status.st_gid, 0u) << path;
            if (!S_ISLNK(status.st_mode)) {
                EXPECT_EQ(status.st_mode & 07022, 0u) << path;
            }
        }
    }

    fs::path fake_bin, runtime;
    std::string offered;  // the signature of root/offered.tar.gz

private:
    ChildOutcome run_child(ChildSetup const& setup, std::vector<char> const& package)
    {
        if (setup.as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            return { .error = "could not become nobody" };
        setenv("PATH", setup.path.c_str(), 1);
        setenv("TMPDIR", temp.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        ChildOutcome outcome;
        auto const main_thread = std::this_thread::get_id();
        g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
        // The main loop marks that it still runs once a stand-in pkexec has started.
        auto const started = temp / "pkexec-started", alive = temp / "main-thread-alive";
        auto heartbeat = [](gpointer data) -> gboolean {
            auto const* files = static_cast<std::pair<fs::path, fs::path> const*>(data);
            if (fs::exists(files->first))
                write_file(files->second, "");
            return G_SOURCE_CONTINUE;
        };
        std::pair<fs::path, fs::path> const files { started, alive };
        g_timeout_add(20, heartbeat, const_cast<std::pair<fs::path, fs::path>*>(&files));

        MainThreadRunner runner;
        switch (setup.runner) {
        case Runner::None:
            break;
        case Runner::MainLoop:
            runner = [&](std::function<void()> function) {
                outcome.runner_asked = true;
                auto job = std::make_unique<std::function<void()>>([&, function = std::move(function)] {
                    outcome.ran_on_main_thread = std::this_thread::get_id() == main_thread;
                    function();
                });
                // An idle source always runs from the loop, never on the calling thread.
                g_idle_add(
                    [](gpointer data) -> gboolean {
                        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
                        (*job)();
                        return G_SOURCE_REMOVE;
                    },
                    job.release());
                return true;
            };
            break;
        case Runner::Refuses:
            runner = [&](std::function<void()>) {
                outcome.runner_asked = true;
                return false;
            };
            break;
        case Runner::Drops:
            runner = [&](std::function<void()> function) {
                outcome.runner_asked = true;
                auto dropped = std::move(function);
                return true;
            };
            break;
        }
        bool denied_once = false;
        auto const rename = [&](fs::path const& from, fs::path const& to) {
            if (setup.first_rename_denied && !std::exchange(denied_once, true))
                return std::make_error_code(std::errc::permission_denied);
            return real_rename(from, to);
        };

        std::thread installing([&] {
            auto result = install_package(package, setup.location.empty() ? bundle : setup.location,
                {
                    .run_on_main_thread = runner,
                    .rename = rename,
                    .signature = offered,
                    .pkexec = setup.pkexec,
                    .install_helper = setup.install_helper,
                });
            outcome.error = result ? "" : result.error().text;
            g_idle_add(
                [](gpointer data) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_REMOVE;
                },
                loop);
        });
        g_main_loop_run(loop);
        installing.join();
        return outcome;
    }
};

TEST_F(PrivilegedInstallTest, RefusedOrMissingPromptLeavesTheFolderInPlace)
{
    // The user dismissed the prompt. What pkexec or the installer print may
    // quote the package, which a server chose: none of it reaches the output.
    add_program("pkexec", "echo 'an entry name from the package' >&2; echo 'on standard output'; exit 126");
    add_program("touch", "exit 0");
    auto const asked = temp / "asked";
    add_program("pkexec-asked", ": > " + shell_quote(asked.native()) + "; exit 126");
    struct Case {
        char const* name;
        fs::path pkexec;
        Runner runner;
        fs::path install_helper = {};
        bool runner_asked = true;
    };
    auto const missing = root.path() / "empty" / "missing";
    Case const cases[] = {
        { "prompt dismissed, on the calling thread", fake_bin / "pkexec", Runner::None, {}, false },
        { "prompt dismissed, on the main thread", fake_bin / "pkexec", Runner::MainLoop },
        { "no pkexec", missing, Runner::MainLoop },
        { "no pkexec, on the calling thread", missing, Runner::None, {}, false },
        { "event loop gone", fake_bin / "pkexec", Runner::Refuses },
        { "function dropped unrun", fake_bin / "pkexec", Runner::Drops },
        // Nothing to run as root: nobody is asked for a password.
        { "no root installer", fake_bin / "pkexec-asked", Runner::MainLoop, missing, false },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const outcome = install_in_child({ .as_nobody = true,
            .path = fake_bin.native(),
            .runner = test.runner,
            .pkexec = test.pkexec,
            .install_helper = test.install_helper });
        EXPECT_EQ(outcome.error, privileged_move_failed);
        EXPECT_EQ(outcome.runner_asked, test.runner_asked);
        EXPECT_EQ(outcome.output, "");
        EXPECT_FALSE(fs::exists(asked));
        expect_nothing_changed();
    }
}

// Nobody may write beside the folder, so nothing is staged there: pkexec,
// started from the main thread, is to run the folder's own root installer on
// the folder, with the package's signature as an argument and the package as
// its standard input, a regular file that has no name anywhere, so nothing is
// left in the temporary folder. The installation's lock is in the user's
// runtime folder.
TEST_F(PrivilegedInstallTest, PromptRunsTheRootInstallerFromTheMainThread)
{
    // A stand-in for pkexec that records what it was asked to run instead of running it.
    auto const seen = temp / "seen";
    add_program("pkexec",
        "mkdir " + shell_quote(seen.native()) + " && printf '%s\\n' \"$@\" > " + shell_quote((seen / "asked").native())
            + " && { [ -f /dev/stdin ] && echo regular > " + shell_quote((seen / "kind").native()) + "; cat > "
            + shell_quote((seen / "input").native()) + "; }; exit 1");
    auto const outcome = install_in_child(
        { .as_nobody = true, .path = "/usr/bin:/bin", .runner = Runner::MainLoop, .pkexec = fake_bin / "pkexec" });
    EXPECT_EQ(outcome.error, privileged_move_failed);
    EXPECT_TRUE(outcome.runner_asked);
    EXPECT_TRUE(outcome.ran_on_main_thread);

    auto const asked = read_file(seen / "asked");
    auto const lines = [&] {
        std::vector<std::string> split;
        std::istringstream stream(asked);
        for (std::string line; std::getline(stream, line);)
            split.push_back(line);
        return split;
    }();
    ASSERT_EQ(lines.size(), 3u) << asked;
    EXPECT_EQ(lines[0], (bundle / "libexec" / "tandrel-desktop-install").native());
    EXPECT_EQ(lines[1], bundle.native());
    EXPECT_EQ(lines[2], offered);
    EXPECT_EQ(read_file(seen / "kind"), "regular\n");
    EXPECT_EQ(read_file(seen / "input"), read_file(root.path() / "offered.tar.gz"));
    fs::remove_all(seen);

    std::vector<std::string> locks;
    for (auto const& entry : fs::directory_iterator(runtime))
        locks.push_back(entry.path().filename().native());
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_TRUE(locks[0].starts_with(".tandrel-update-") && locks[0].ends_with(".lock")) << locks[0];
    expect_nothing_changed();
}

// The stand-in pkexec goes on only once the main loop has run while it waits,
// so a main thread blocked on the prompt fails the update; then it runs the
// root installer, as root, like the real one, which replaces the folder.
TEST_F(PrivilegedInstallTest, AWaitingPromptLeavesTheMainThreadFreeAndItsSuccessInstalls)
{
    auto const quoted_temp = shell_quote(temp.native());
    add_program("pkexec",
        ": > " + quoted_temp
            + "/pkexec-started\n"
              "i=0\n"
              "while [ ! -e "
            + quoted_temp
            + "/main-thread-alive ]; do\n"
              "    i=$((i + 1)); [ $i -gt 1200 ] && exit 3\n"
              "    sleep 0.05\n"
              "done\n"
              "exec \"$@\"");
    add_program("touch", "printf '%s\\n' \"$@\" >> " + quoted_temp + "/touched; exec /usr/bin/touch \"$@\"");
    auto const before = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    auto const outcome = install_in_child({ .as_nobody = false,
        .path = fake_bin.native() + ":/usr/bin:/bin",
        .runner = Runner::MainLoop,
        .first_rename_denied = true,
        .pkexec = fake_bin / "pkexec" });
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.runner_asked);
    EXPECT_TRUE(outcome.ran_on_main_thread);
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    EXPECT_FALSE(fs::exists(bundle / "only-in-1.0.0"));
    // The root installer gives the folder a fresh time, as touch would.
    EXPECT_GE(fs::last_write_time(bundle), before);
    EXPECT_FALSE(fs::exists(temp / "touched"));
    expect_only_root_may_change(bundle);
    EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    fs::remove(temp / "pkexec-started");
    fs::remove(temp / "main-thread-alive");
    EXPECT_EQ(temp_listing(), std::vector<std::string> {});
}

// Whatever the user changes between the prompt and the root installer's read
// (the package, its signature, how it is handed over, the folder named, what
// lies beside the folder), the installer installs the package as signed or
// nothing.
TEST_F(PrivilegedInstallTest, AChangedPackageAfterThePromptHasNoEffect)
{
    auto entries = release("top", "1.1.0");
    entries.push_back(file_entry("top/evil", "from the user"));
    auto const other = root.path() / "other.tar.gz";
    auto const unsigned_package = make_package(entries);
    write_file(root.path() / "unsigned.tar.gz", std::string(unsigned_package.begin(), unsigned_package.end()));
    auto const other_signature = sign_release(other, entries);
    ASSERT_FALSE(other_signature.empty());
    auto const planted = bundle.parent_path() / (staging_prefix_for(bundle) + "AAAAAA");
    auto const other_folder = root.path() / "others" / "tandrel-desktop-0.9.0";
    make_marked_folder(other_folder, "0.9.0");
    auto const other_listing = folder_listing(other_folder);

    struct Case {
        char const* name;
        std::string change;  // run by the stand-in pkexec before the installer, with its arguments
        bool installs;
        std::string run = "exec \"$@\"";  // how the stand-in then runs the installer
    };
    Case const cases[] = {
        // The package on standard input is the application's file in memory;
        // the user may write to it through /proc.
        { "the package replaced by another",
            "cat " + shell_quote((root.path() / "unsigned.tar.gz").native()) + " > /proc/self/fd/0", false },
        { "the package grown", "printf x >> /proc/self/fd/0", false },
        { "the package handed over through a pipe", "true", false, "cat | \"$@\"" },
        { "the signature replaced by another package's", "set -- \"$1\" \"$2\" " + shell_quote(other_signature),
            false },
        { "another marked folder named", "set -- \"$1\" " + shell_quote(other_folder.native()) + " \"$3\"", false },
        { "a staging folder planted beside the folder",
            "mkdir " + shell_quote(planted.native()) + " && echo evil > " + shell_quote((planted / "evil").native()),
            true },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        add_program("pkexec", test.change + " || exit 3\n" + test.run);
        auto const outcome = install_in_child({ .as_nobody = false,
            .path = "/usr/bin:/bin",
            .runner = Runner::MainLoop,
            .first_rename_denied = true,
            .pkexec = fake_bin / "pkexec" });
        EXPECT_EQ(folder_listing(other_folder), other_listing);
        if (!test.installs) {
            EXPECT_EQ(outcome.error, privileged_move_failed);
            EXPECT_EQ(outcome.output, "");
            expect_nothing_changed();
            continue;
        }
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
        EXPECT_FALSE(fs::exists(bundle / "evil"));
        EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    }
}

// Which way a folder is updated, for a user (nobody): the user's own folder,
// even in a shared sticky folder, without a prompt; a folder only root may
// change through the prompt; any other folder the user may not replace is
// refused with one line that says why, and nobody is asked for a password.
TEST_F(PrivilegedInstallTest, AFolderIsUpdatedByWhoeverMayChangeIt)
{
    auto const asked = temp / "asked";
    add_program("pkexec", ": > " + shell_quote(asked.native()) + "; exit 126");
    add_program("touch", "exit 0");
    auto const shared = root.path() / "shared";  // as /var/tmp is
    auto const opt = root.path() / "opt";        // as /opt is
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    fs::create_directories(opt);
    auto const give_to_nobody = [](fs::path const& path) {
        EXPECT_EQ(lchown(path.c_str(), nobody, nobody), 0) << path;
        if (fs::is_directory(fs::symlink_status(path))) {
            for (auto const& entry : fs::recursive_directory_iterator(path))
                EXPECT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
        }
    };
    // A 1.0.0 folder with its root installer.
    auto const folder_at = [](fs::path const& folder) {
        make_marked_folder(folder, "1.0.0");
        put_install_helper(folder);
        return folder;
    };
    enum class Way { Installed, Prompt, Refused };
    struct Case {
        char const* name;
        std::function<fs::path()> make;  // the folder, as it is before
        Way way;
        std::function<std::string(fs::path const&)> reason = {};
    };
    Case const cases[] = {
        { "the user's own folder in a shared sticky folder",
            [&] {
                auto const folder = folder_at(shared / "mine");
                give_to_nobody(folder);
                return folder;
            },
            Way::Installed },
        { "another user's folder in a shared sticky folder", [&] { return folder_at(shared / "theirs"); }, Way::Refused,
            [&](fs::path const&) { return shared.native() + " may be changed by others than root"; } },
        { "the user's folder in a folder only root may change",
            [&] {
                auto const folder = folder_at(opt / "mine");
                EXPECT_EQ(lchown(folder.c_str(), nobody, nobody), 0);
                return folder;
            },
            Way::Refused, [](fs::path const& folder) { return folder.native() + " is not owned by root"; } },
        { "a folder only root may change, with a marker the user owns",
            [&] {
                auto const folder = folder_at(opt / "marked-by-the-user");
                give_to_nobody(folder / std::string(app_folder_marker));
                return folder;
            },
            Way::Refused,
            [](fs::path const& folder) {
                return (folder / std::string(app_folder_marker)).native() + " is not owned by root";
            } },
        { "a folder only root may change", [&] { return bundle; }, Way::Prompt },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const folder = test.make();
        // What lies beside it but the lock files, which may stay.
        auto const listing_beside = [&] {
            auto names = folder_listing(folder.parent_path());
            std::erase_if(names, [](std::string const& name) { return name.ends_with(".update-lock"); });
            return names;
        };
        auto const before = folder_listing(folder);
        auto const beside_before = listing_beside();
        auto const outcome = install_in_child({ .as_nobody = true,
            .path = fake_bin.native() + ":/usr/bin:/bin",
            .runner = Runner::MainLoop,
            .pkexec = fake_bin / "pkexec",
            .location = folder });
        EXPECT_EQ(fs::exists(asked), test.way == Way::Prompt);
        fs::remove(asked);
        EXPECT_EQ(outcome.output, "");
        switch (test.way) {
        case Way::Installed:
            EXPECT_EQ(outcome.error, "");
            EXPECT_EQ(read_file(folder / "VERSION"), "1.1.0");
            continue;
        case Way::Prompt:
            EXPECT_EQ(outcome.error, privileged_move_failed);
            break;
        case Way::Refused:
            EXPECT_TRUE(outcome.error.starts_with(
                "Refusing to update " + folder.native() + " with an administrator's password: "))
                << outcome.error;
            EXPECT_NE(outcome.error.find(test.reason(folder)), std::string::npos) << outcome.error;
            EXPECT_EQ(outcome.error.find('\n'), std::string::npos) << outcome.error;
            break;
        }
        EXPECT_EQ(folder_listing(folder), before);
        EXPECT_EQ(read_file(folder / "VERSION"), "1.0.0");
        // Nothing staged is left beside it.
        EXPECT_EQ(listing_beside(), beside_before);
        EXPECT_EQ(temp_listing(), std::vector<std::string> {});
    }
}

// The package folders earlier versions left in the temporary folder go at the
// next start: only this user's, only by the name they were made with, and
// never through a link.
TEST(StalePackageFolders, OnlyTheUsersOwnGoAndNoLinkIsFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making another user's folder needs root";
    TemporaryDirectory root;
    auto const temp = root.path() / "tmp", elsewhere = root.path() / "elsewhere";
    fs::create_directories(temp);
    fs::create_directories(elsewhere / "target");
    write_file(elsewhere / "target" / "kept", "not ours to remove");
    write_file(elsewhere / "file", "not ours to remove");
    struct Case {
        char const* name;
        std::string entry;
        std::function<void(fs::path const&)> make;
        bool removed;
    };
    auto const package_folder = [](fs::path const& path) {
        fs::create_directories(path);
        write_file(path / "package.tar.gz", "package");
        write_file(path / "package.tar.gz.minisig", "signature");
    };
    Case const cases[] = {
        { "the user's own package folder", "tandrel-update-package-Ab3dE9", package_folder, true },
        { "the user's own, holding links out", "tandrel-update-package-Qx7Lm2",
            [&](fs::path const& path) {
                package_folder(path);
                fs::create_symlink(elsewhere / "target", path / "folder-link");
                fs::create_symlink(elsewhere / "file", path / "package.tar.gz.link");
            },
            true },
        { "another user's", "tandrel-update-package-Zz9Yy8",
            [](fs::path const& path) {
                fs::create_directories(path);
                EXPECT_EQ(lchown(path.c_str(), nobody, nobody), 0);
            },
            false },
        { "a link by that name", "tandrel-update-package-Lnk123",
            [&](fs::path const& path) { fs::create_symlink(elsewhere / "target", path); }, false },
        { "a file by that name", "tandrel-update-package-File12",
            [](fs::path const& path) { write_file(path, "a file"); }, false },
        { "a longer name", "tandrel-update-package-Ab3dE9x", package_folder, false },
        { "a shorter name", "tandrel-update-package-Ab3", package_folder, false },
        { "a name with other characters", "tandrel-update-package-Ab.dE9", package_folder, false },
        { "another prefix", "tandrel-update-backup-Ab3dE9", package_folder, false },
    };
    for (auto const& test : cases)
        test.make(temp / test.entry);

    remove_stale_package_folders(temp);

    for (auto const& test : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(temp / test.entry)), !test.removed) << test.name;
    EXPECT_EQ(read_file(elsewhere / "target" / "kept"), "not ours to remove");
    EXPECT_EQ(read_file(elsewhere / "file"), "not ours to remove");
}

}
}
