// Installing packages over an application folder in a temporary tree: the
// happy path, packages that try to write outside the staging folder, failures at
// each step and their roll-back, the installation lock, and the privileged path
// with a stand-in pkexec.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gio/gio.h>
#include <grp.h>
#include <https_test_server.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <updater/install.h>
#include <updater/platform_profile.h>

#include "install_fixture.h"
#include "package_test_support.h"

namespace updater::testing {
namespace {

std::error_code real_rename(fs::path const& from, fs::path const& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code {} : std::error_code(errno, std::system_category());
}

// Waits, bounded, for a future a test depends on; false when it never came.
template<typename T>
bool arrives(std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

TEST_F(InstallTest, ReplacesTheFolderInPlaceWhateverThePackagesTopLevelName)
{
    auto entries = release("tandrel-desktop-1.1.0", "1.1.0");
    entries[0].mode = 0750;
    entries[2].mode = 04755 | 02000 | 01000;  // set-id and sticky bits must not survive
    entries.push_back(folder_entry("tandrel-desktop-1.1.0/lib"));
    auto data = file_entry("tandrel-desktop-1.1.0/lib/data", "data", 0640);
    data.modified = 1'234'567'890;
    entries.push_back(data);
    entries.push_back(symlink_entry("tandrel-desktop-1.1.0/lib/current", "data"));
    entries.push_back(symlink_entry("tandrel-desktop-1.1.0/run", "lib/../tandrel-desktop"));
    entries.push_back(hardlink_entry("tandrel-desktop-1.1.0/lib/copy", "tandrel-desktop-1.1.0/lib/data"));
    // Entries need not come folder first.
    entries.push_back(file_entry("tandrel-desktop-1.1.0/share/doc/README", "read me"));

    auto const package = make_package(entries);
    auto result = install_package(package, bundle);
    ASSERT_TRUE(result) << result.error().text;

    EXPECT_EQ(folder_listing(bundle),
        (std::vector<std::string> { ".tandrel-app", "VERSION", "lib", "lib/copy", "lib/current", "lib/data", "run", "share",
            "share/doc", "share/doc/README", "tandrel-desktop" }));
    EXPECT_EQ(installed_version(bundle), "1.1.0");
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    EXPECT_EQ(fs::status(bundle).permissions(), fs::perms(0750));
    EXPECT_EQ(fs::status(bundle / "tandrel-desktop").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(bundle / "lib/data").permissions(), fs::perms(0640));
    struct stat data_stat {};
    ASSERT_EQ(stat((bundle / "lib/data").c_str(), &data_stat), 0);
    EXPECT_EQ(data_stat.st_mtime, 1'234'567'890);
    EXPECT_EQ(fs::read_symlink(bundle / "lib/current"), "data");
    EXPECT_EQ(read_file(bundle / "run"), "binary 1.1.0");
    EXPECT_TRUE(fs::equivalent(bundle / "lib/copy", bundle / "lib/data"));
    EXPECT_EQ(folder_listing(temp), std::vector<std::string> {});
    EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    EXPECT_EQ(folder_listing(outside), old_outside);
}

TEST_F(InstallTest, EntriesLeadingOutOfTheStagingFolderFailTheInstallation)
{
    auto const outside_text = outside.native();
    struct Case {
        char const* name;
        std::vector<PackageEntry> extra;
    };
    std::vector<Case> const cases = {
        { "absolute path", { file_entry(outside_text + "/evil", "x") } },
        { "dot-dot after the top level", { file_entry("top/../../outside/evil", "x") } },
        { "dot-dot as the top level", { file_entry("../outside/evil", "x") } },
        { "file at the top level", { file_entry("evil", "x") } },
        { "absolute symbolic link", { symlink_entry("top/link", outside_text) } },
        { "relative symbolic link climbing out", { symlink_entry("top/link", "../../outside") } },
        { "file written through a link",
            { symlink_entry("top/here", "."), symlink_entry("top/up", "here/.."), file_entry("top/up/evil", "x") } },
        { "link chain leading out", { symlink_entry("top/here", "."), symlink_entry("top/up", "here/..") } },
        { "hard link through a link chain",
            { symlink_entry("top/here", "."), symlink_entry("top/up", "here/.."), symlink_entry("top/out", "up/../outside"),
                hardlink_entry("top/stolen", "top/out/bait") } },
        { "hard link climbing out", { hardlink_entry("top/stolen", "top/../../outside/bait") } },
        { "absolute hard link", { hardlink_entry("top/stolen", outside_text + "/bait") } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto entries = release("top", "1.1.0");
        entries.insert(entries.end(), test.extra.begin(), test.extra.end());
        auto result = install_package(make_package(entries), bundle);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().text.empty());
        expect_nothing_changed();
        EXPECT_FALSE(fs::exists(root.path() / "evil"));
        EXPECT_FALSE(fs::exists(temp / "evil"));
    }
}

TEST_F(InstallTest, DamagedPackagesLeaveTheFolderAlone)
{
    auto const good = make_package(release("top", "1.1.0"));
    std::vector<char> not_gzip = { 'P', 'K', 3, 4, 0, 0 };
    std::vector<char> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<char> corrupted = good;  // the gzip checksum no longer matches
    for (std::size_t i = 20; i < corrupted.size() - 8; i += 7)
        corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5a);
    auto not_tar = make_package({ file_entry("notes", std::string(3000, 'n')) }, ArchiveFormat::Raw);

    for (auto const* package : { &not_gzip, &truncated, &corrupted, &not_tar }) {
        auto result = install_package(*package, bundle);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().text.empty());
        expect_nothing_changed();
    }
}

TEST_F(InstallTest, RefusesALocationThatIsNotTheApplicationsFolder)
{
    fs::remove(bundle / std::string(app_folder_marker));
    old_bundle = folder_listing(bundle);
    auto result = install_package(make_package(release("top", "1.1.0")), bundle);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text.find(bundle.native()), std::string::npos);
    expect_nothing_changed();
}


// After the old folder was moved aside, the new one must go in, or the old one
// back; when neither works, the old one is kept where the message says.
TEST_F(InstallTest, WhatHappensAfterTheOldFolderWasMovedAside)
{
    struct Case {
        char const* name;
        std::size_t failing_renames_from;  // the renames from this one on fail (1 is the first)
        bool intruder;                     // something appears at the location after the first rename
        bool succeeds;
        std::size_t renames;
    };
    Case const cases[] = {
        { "the new folder goes in", 99, false, true, 2 },
        { "something appeared at the location meanwhile", 99, true, true, 2 },
        { "the new folder refused, the old one put back", 2, false, false, 3 },
        { "the new folder refused, the old one cannot be put back", 2, false, false, 3 },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::pair<fs::path, fs::path>> renames;
        bool const put_back_fails = std::string_view(test.name).ends_with("cannot be put back");
        auto const rename = [&](fs::path const& from, fs::path const& to) -> std::error_code {
            renames.emplace_back(from, to);
            if (renames.size() == 3 && put_back_fails)
                return std::make_error_code(std::errc::device_or_resource_busy);
            if (renames.size() == 2 && test.failing_renames_from <= 2)
                return std::make_error_code(std::errc::io_error);
            auto error = real_rename(from, to);
            if (renames.size() == 1 && test.intruder) {
                fs::create_directories(bundle);
                write_file(bundle / "intruder", "from another program");
            }
            return error;
        };

        auto result = install_package(make_package(release("top", "1.1.0")), bundle, { .rename = rename });
        ASSERT_EQ(renames.size(), test.renames);
        EXPECT_EQ(renames[0].first, bundle);  // old folder moved aside first
        EXPECT_EQ(renames[0].second.parent_path().parent_path(), bundle.parent_path());  // into a backup beside it
        EXPECT_EQ(renames[1].second, bundle);  // then the new folder, from beside it
        EXPECT_EQ(renames[1].first.parent_path(), bundle.parent_path());
        if (test.succeeds) {
            ASSERT_TRUE(result) << result.error().text;
            EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
            EXPECT_FALSE(fs::exists(bundle / "intruder"));
            EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
        } else if (!put_back_fails) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text, std::make_error_code(std::errc::io_error).message());
            EXPECT_EQ(renames[2], std::pair(renames[0].second, bundle));
            expect_nothing_changed();
        } else {
            ASSERT_FALSE(result);
            auto const kept = renames[0].second;
            EXPECT_EQ(result.error().text, std::make_error_code(std::errc::io_error).message()
                    + "; the previous version could not be put back and is kept at " + kept.native());
            EXPECT_EQ(read_file(kept / "VERSION"), "1.0.0");
            EXPECT_FALSE(fs::exists(bundle));
            // Put back by hand, as the user would after reading the line.
            fs::rename(kept, bundle);
            fs::remove_all(kept.parent_path());
            expect_nothing_changed();
        }
        // Each case starts from the 1.0.0 folder.
        if (test.succeeds) {
            fs::remove_all(bundle);
            fs::create_directories(bundle);
            write_file(bundle / std::string(app_folder_marker), "tandrel-desktop 1.0.0\n");
            write_file(bundle / "tandrel-desktop", "binary 1.0.0");
            write_file(bundle / "VERSION", "1.0.0");
            write_file(bundle / "only-in-1.0.0", "");
        }
    }
}

// Staging and backup live beside the folder, so TMPDIR on another file system
// (a tmpfs /tmp) does not matter; what an interrupted run left there goes.
TEST_F(InstallTest, StagesBesideTheFolderAndRemovesLeftoversOfAnEarlierRun)
{
    fs::path const other_volume = "/dev/shm";
    struct stat here {}, there {};
    if (stat(root.path().c_str(), &here) != 0 || stat(other_volume.c_str(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to put the temporary folder on";
    TemporaryFolderSetting elsewhere(other_volume);

    auto const apps = bundle.parent_path();
    for (auto const* folder : { "a1b2c3", "d4e5f6/current_app" })
        fs::create_directories(apps / (staging_prefix_for(bundle) + folder));
    for (auto const* folder : { "a1b2c3", "d4e5f6/current_app" })
        fs::create_directories(apps / (backup_prefix_for(bundle) + folder));
    fs::create_directories(apps / ".tandrel-desktop-0.9.0.update-staging-g7h8i9");
    write_file(apps / (staging_prefix_for(bundle) + "a1b2c3") / "tandrel-desktop", "half unpacked");
    write_file(apps / (backup_prefix_for(bundle) + "d4e5f6") / "current_app" / "VERSION", "0.9.0");
    write_file(apps / ".tandrel-desktop-0.9.0.update-staging-g7h8i9" / "other", "another folder's");
    write_file(apps / "notes.txt", "the user's");

    std::vector<fs::path> renamed_from;
    auto const rename = [&](fs::path const& from, fs::path const& to) {
        renamed_from.push_back(from);
        return real_rename(from, to);
    };
    auto result = install_package(make_package(release("top", "1.1.0")), bundle, { .rename = rename });
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    ASSERT_EQ(renamed_from.size(), 2u);
    EXPECT_EQ(renamed_from[1].parent_path(), apps);
    EXPECT_TRUE(renamed_from[1].filename().native().starts_with(staging_prefix_for(bundle))) << renamed_from[1];
    EXPECT_EQ(staging_prefix_for(bundle), ".tandrel-desktop-1.0.0.update-staging-");
    EXPECT_EQ(backup_prefix_for(bundle), ".tandrel-desktop-1.0.0.update-backup-");
    EXPECT_EQ(lock_file_for(bundle), apps / ".tandrel-desktop-1.0.0.update-lock");
    auto left = beside_the_folder();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { ".tandrel-desktop-0.9.0.update-staging-g7h8i9", "notes.txt" }));
}

// Holds the folder's lock file as a second process would.
class LockFileHolder {
public:
    explicit LockFileHolder(fs::path const& file) : fd_(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) { }
    ~LockFileHolder() { release(); }
    bool lock() { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void release()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST_F(InstallTest, ASecondInstallationWaitsAndLeavesWhatTheFirstInstalled)
{
    auto const package = make_package(release("top", "1.1.0"));
    std::promise<void> first_inside, first_may_go_on, second_waiting;
    bool paused = false;
    auto const paused_rename = [&](fs::path const& from, fs::path const& to) {
        if (!std::exchange(paused, true)) {
            first_inside.set_value();
            first_may_go_on.get_future().wait();
        }
        return real_rename(from, to);
    };
    auto first = std::async(std::launch::async,
        [&] { return install_package(package, bundle, { .rename = paused_rename, .version = "1.1.0" }); });
    auto inside = first_inside.get_future();
    ASSERT_TRUE(arrives(inside));

    // Another process finds the lock file taken.
    LockFileHolder other_process(lock_file_for(bundle));
    EXPECT_FALSE(other_process.lock());
    other_process.release();

    std::size_t second_renames = 0;
    auto second = std::async(std::launch::async, [&] {
        return install_package(package, bundle,
            {
                .rename = [&](fs::path const& from, fs::path const& to) {
                    ++second_renames;
                    return real_rename(from, to);
                },
                .version = "1.1.0",
                .on_waiting = [&] { second_waiting.set_value(); },
            });
    });
    auto waiting = second_waiting.get_future();
    bool const second_waited = arrives(waiting);
    first_may_go_on.set_value();
    EXPECT_TRUE(second_waited);

    ASSERT_TRUE(arrives(first));
    ASSERT_TRUE(arrives(second));
    auto const first_result = first.get(), second_result = second.get();
    EXPECT_TRUE(first_result) << first_result.error().text;
    EXPECT_TRUE(second_result) << second_result.error().text;
    // The waiting one found 1.1.0 installed and left it.
    EXPECT_EQ(second_renames, 0u);
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
}

TEST_F(InstallTest, AnInstallationWaitsForAnotherProcessOrForQuitting)
{
    auto const package = make_package(release("top", "1.1.0"));
    for (bool quit : { true, false }) {
        SCOPED_TRACE(quit ? "the application quits while it waits" : "the other process finishes");
        LockFileHolder other_process(lock_file_for(bundle));
        ASSERT_TRUE(other_process.lock());
        auto cancellation = std::make_shared<Cancellation>();
        std::promise<void> waiting;
        auto installing = std::async(std::launch::async, [&] {
            return install_package(
                package, bundle, { .version = "1.1.0", .cancellation = cancellation, .on_waiting = [&] { waiting.set_value(); } });
        });
        auto waited = waiting.get_future();
        EXPECT_TRUE(arrives(waited));
        if (quit)
            cancellation->cancel();
        else
            other_process.release();
        ASSERT_TRUE(arrives(installing));
        auto result = installing.get();
        if (quit) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, UpdateError::Kind::Cancelled);
            expect_nothing_changed();
        } else {
            // The folder still held 1.0.0, so the waiting installation went on.
            ASSERT_TRUE(result) << result.error().text;
            EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
        }
    }
}

// The lock file is opened without following a link: one put in its place (to
// make the installation create or lock a file elsewhere) fails it.
TEST_F(InstallTest, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    fs::create_symlink(outside / "planted", lock_file_for(bundle));
    auto result = install_package(make_package(release("top", "1.1.0")), bundle);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("cannot open the installation lock " + lock_file_for(bundle).native()))
        << result.error().text;
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "planted")));
    expect_nothing_changed();
}

// How the installing thread reaches the main thread, in the child process.
enum class Runner {
    None,     // no runner: the prompt runs on the installing thread
    MainLoop, // the child's main thread runs a GLib main loop, as the application's does
    Refuses,  // the event loop is gone
    Drops,    // the function is dropped unrun
};

struct ChildSetup {
    bool as_nobody = true;
    std::string path;
    Runner runner = Runner::MainLoop;
    bool first_rename_denied = false;
    fs::path pkexec = {};          // the stand-in pkexec
    fs::path install_helper = {};  // empty: the one found beside the test program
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
        return sign_with_minisign(install_helper_key(), file, SignatureAlgorithm::Prehashed, release_comment("1.1.0")).value_or("");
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
            auto const answer = std::string(outcome.runner_asked ? "1" : "0") + (outcome.ran_on_main_thread ? "1" : "0") + outcome.error;
            (void)!write(channel[1], answer.data(), answer.size());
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
        return { .error = answer.substr(2), .runner_asked = answer[0] == '1', .ran_on_main_thread = answer[1] == '1',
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
        if (setup.as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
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
                g_idle_add([](gpointer data) -> gboolean {
                    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
                    (*job)();
                    return G_SOURCE_REMOVE;
                }, job.release());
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
            auto result = install_package(package, bundle,
                {
                    .run_on_main_thread = runner,
                    .rename = rename,
                    .signature = offered,
                    .pkexec = setup.pkexec,
                    .install_helper = setup.install_helper,
                });
            outcome.error = result ? "" : result.error().text;
            g_idle_add([](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            }, loop);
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
        auto const outcome = install_in_child(
            { .as_nobody = true, .path = fake_bin.native(), .runner = test.runner, .pkexec = test.pkexec, .install_helper = test.install_helper });
        EXPECT_EQ(outcome.error, privileged_move_failed);
        EXPECT_EQ(outcome.runner_asked, test.runner_asked);
        EXPECT_EQ(outcome.output, "");
        EXPECT_FALSE(fs::exists(asked));
        expect_nothing_changed();
    }
}

// Nobody may write beside the folder, so nothing is staged there: pkexec,
// started from the main thread, is to run the root installer shipped beside
// the program on a private copy of the package and its signature. The
// installation's lock is in the user's runtime folder.
TEST_F(PrivilegedInstallTest, PromptRunsTheRootInstallerFromTheMainThread)
{
    // A stand-in for pkexec that records what it was asked to run instead of running it.
    auto const seen = temp / "seen";
    add_program("pkexec", "mkdir " + shell_quote(seen.native()) + " && printf '%s\\n' \"$@\" > " + shell_quote((seen / "asked").native())
            + " && cp \"$2\" \"$3\" " + shell_quote(seen.native()) + "; exit 1");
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
    ASSERT_EQ(lines.size(), 4u) << asked;
    EXPECT_EQ(lines[0], TANDREL_TEST_INSTALL_HELPER);
    EXPECT_EQ(fs::path(lines[1]).parent_path().parent_path(), temp);
    EXPECT_TRUE(fs::path(lines[1]).parent_path().filename().native().starts_with("tandrel-update-package-")) << lines[1];
    EXPECT_EQ(lines[2], lines[1] + ".minisig");
    EXPECT_EQ(lines[3], bundle.native());
    EXPECT_EQ(read_file(seen / fs::path(lines[1]).filename()), read_file(root.path() / "offered.tar.gz"));
    EXPECT_EQ(read_file(seen / fs::path(lines[2]).filename()), read_file(root.path() / "offered.tar.gz.minisig"));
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
    add_program("pkexec", ": > " + quoted_temp + "/pkexec-started\n"
        "i=0\n"
        "while [ ! -e " + quoted_temp + "/main-thread-alive ]; do\n"
        "    i=$((i + 1)); [ $i -gt 1200 ] && exit 3\n"
        "    sleep 0.05\n"
        "done\n"
        "exec \"$@\"");
    add_program("touch", "printf '%s\\n' \"$@\" >> " + quoted_temp + "/touched; exec /usr/bin/touch \"$@\"");
    auto const before = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    auto const outcome = install_in_child({ .as_nobody = false, .path = fake_bin.native() + ":/usr/bin:/bin", .runner = Runner::MainLoop,
        .first_rename_denied = true, .pkexec = fake_bin / "pkexec" });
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
// (the package, its signature, what lies beside the folder), the installer
// installs the package as signed or nothing.
TEST_F(PrivilegedInstallTest, AChangedPackageAfterThePromptHasNoEffect)
{
    auto entries = release("top", "1.1.0");
    entries.push_back(file_entry("top/evil", "from the user"));
    auto const other = root.path() / "other.tar.gz";
    auto const unsigned_package = make_package(entries);
    write_file(root.path() / "unsigned.tar.gz", std::string(unsigned_package.begin(), unsigned_package.end()));
    ASSERT_FALSE(sign_release(other, entries).empty());
    auto const planted = bundle.parent_path() / (staging_prefix_for(bundle) + "AAAAAA");

    struct Case {
        char const* name;
        std::string change;  // run by the stand-in pkexec before the installer, with its arguments
        bool installs;
    };
    Case const cases[] = {
        { "the package replaced by another", "cp " + shell_quote((root.path() / "unsigned.tar.gz").native()) + " \"$2\"", false },
        { "the package grown", "printf x >> \"$2\"", false },
        { "the package and its signature replaced by a link to another signed one",
            "rm \"$2\" \"$3\" && ln -s " + shell_quote(other.native()) + " \"$2\" && cp " + shell_quote(other.native() + ".minisig")
                + " \"$3\"",
            false },
        { "the signature replaced by another package's", "cp " + shell_quote(other.native() + ".minisig") + " \"$3\"", false },
        { "a staging folder planted beside the folder",
            "mkdir " + shell_quote(planted.native()) + " && echo evil > " + shell_quote((planted / "evil").native()), true },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        add_program("pkexec", test.change + " || exit 3\nexec \"$@\"");
        auto const outcome = install_in_child({ .as_nobody = false, .path = "/usr/bin:/bin", .runner = Runner::MainLoop,
            .first_rename_denied = true, .pkexec = fake_bin / "pkexec" });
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

}
}
