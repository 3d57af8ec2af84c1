// Installing packages over an application folder in a temporary tree: the
// happy path, packages that try to write outside the staging folder, failures at
// each step and their roll-back, and the installation lock. The privileged path
// is in privileged_install_test.cpp.

#include <updater/install.h>

#include <cerrno>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <https_test_server.h>
#include <updater/platform_profile.h>

#include "install_fixture.h"
#include "package_test_support.h"

namespace updater::testing {
namespace {

// Waits, bounded, for a future a test depends on; false when it never came.
template<typename T>
bool arrives(std::future<T>& future)
{
    // False on a timeout, and also for a deferred task, which is why the tests start theirs with
    // `std::launch::async`. Waiting leaves the value in the future, so `get()` still works
    // afterwards.
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// One package carries a sample of each thing that must survive unpacking (modes, times, links,
// folders without an entry of their own). The checks after it read the result back from the bundle
// under its old name, though the package calls its top level something else.
TEST_F(InstallTest, ReplacesTheFolderInPlaceWhateverThePackagesTopLevelName)
{
    auto entries = release("tandrel-desktop-1.1.0", "1.1.0");
    // The indices follow the order of `release`: 0 is the top folder, 2 the binary. The top
    // folder's mode must end up on the bundle itself, which is why 0750 is expected there and not
    // the 0755 a default would give.
    entries[0].mode = 0750;
    entries[2].mode = 04755 | 02000 | 01000;  // set-id and sticky bits must not survive
    entries.push_back(folder_entry("tandrel-desktop-1.1.0/lib"));
    auto data = file_entry("tandrel-desktop-1.1.0/lib/data", "data", 0640);
    // A time long past, so that a file merely stamped with the moment of unpacking cannot match
    // it.
    data.modified = 1'234'567'890;
    entries.push_back(data);
    entries.push_back(symlink_entry("tandrel-desktop-1.1.0/lib/current", "data"));
    // This target contains `..` but resolves to a file inside the release, so it has to be
    // accepted. The refused cases in the next test differ in where the path ends, not in using
    // `..`.
    entries.push_back(symlink_entry("tandrel-desktop-1.1.0/run", "lib/../tandrel-desktop"));
    // A hard link names its target by the path in the archive, top level included, while the
    // symbolic links above name theirs relative to their own folder.
    entries.push_back(hardlink_entry("tandrel-desktop-1.1.0/lib/copy", "tandrel-desktop-1.1.0/lib/data"));
    // Entries need not come folder first.
    entries.push_back(file_entry("tandrel-desktop-1.1.0/share/doc/README", "read me"));

    auto const package = make_package(entries);
    auto result = install_package(package, bundle);
    ASSERT_TRUE(result) << result.error().text;

    // `only-in-1.0.0`, which the fixture put into the old folder, is missing here: the folder is
    // replaced as a whole, not merged. The names are in byte order, as `folder_listing` sorts
    // them, so capitals come before small letters.
    EXPECT_EQ(folder_listing(bundle),
        (std::vector<std::string> { ".tandrel-app", "VERSION", "lib", "lib/copy", "lib/current", "lib/data", "run",
            "share", "share/doc", "share/doc/README", "tandrel-desktop" }));
    EXPECT_EQ(installed_version(bundle), "1.1.0");
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    EXPECT_EQ(fs::status(bundle).permissions(), fs::perms(0750));
    // The mode was packed as 07755; just the lower nine bits, 0755, may arrive.
    EXPECT_EQ(fs::status(bundle / "tandrel-desktop").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(bundle / "lib/data").permissions(), fs::perms(0640));
    struct stat data_stat {};
    ASSERT_EQ(stat((bundle / "lib/data").c_str(), &data_stat), 0);
    EXPECT_EQ(data_stat.st_mtime, 1'234'567'890);
    EXPECT_EQ(fs::read_symlink(bundle / "lib/current"), "data");
    EXPECT_EQ(read_file(bundle / "run"), "binary 1.1.0");
    // `equivalent` compares device and inode, so a second copy of the same bytes would fail here.
    EXPECT_TRUE(fs::equivalent(bundle / "lib/copy", bundle / "lib/data"));
    EXPECT_EQ(folder_listing(temp), std::vector<std::string> {});
    EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    EXPECT_EQ(folder_listing(outside), old_outside);
}

TEST_F(InstallTest, EntriesLeadingOutOfTheStagingFolderFailTheInstallation)
{
    auto const outside_text = outside.native();
    // `extra` is appended to a release that is valid by itself, so a refusal can be put down to
    // these entries alone.
    struct Case {
        char const* name;
        std::vector<PackageEntry> extra;
    };
    // The top level is dropped when unpacking into `apps/<staging>`, so `../../outside` in
    // `top/link` would reach `<root>/outside`. The chains are harder to see: `here` points to `.`,
    // so `here/..` looks like the folder itself when worked out as text, but following the link
    // gives `apps`. From there `up/../outside` is `<root>/outside`, and `top/out/bait` is the bait
    // file. Checking each target as text is therefore not enough.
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
            { symlink_entry("top/here", "."), symlink_entry("top/up", "here/.."),
                symlink_entry("top/out", "up/../outside"), hardlink_entry("top/stolen", "top/out/bait") } },
        { "hard link climbing out", { hardlink_entry("top/stolen", "top/../../outside/bait") } },
        { "absolute hard link", { hardlink_entry("top/stolen", outside_text + "/bait") } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto entries = release("top", "1.1.0");
        // The bad entries come last, after the ordinary ones, so the failure can also leave a
        // partly filled staging folder, which `expect_nothing_changed` would find beside the
        // bundle.
        entries.insert(entries.end(), test.extra.begin(), test.extra.end());
        auto result = install_package(make_package(entries), bundle);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().text.empty());
        expect_nothing_changed();
        // `expect_nothing_changed` looks into the bundle, `outside`, `temp` and the bundle's
        // neighbours, but not at the root of the tree, so a file landing there needs a check of
        // its own.
        EXPECT_FALSE(fs::exists(root.path() / "evil"));
        EXPECT_FALSE(fs::exists(temp / "evil"));
    }
}

TEST_F(InstallTest, DamagedPackagesLeaveTheFolderAlone)
{
    // A good package is the base of the two damaged ones, so that damage is the only difference
    // from a package that installs.
    auto const good = make_package(release("top", "1.1.0"));
    // A gzip stream begins with the bytes 1f 8b; this one does not, so it fails at the very start.
    std::vector<char> not_gzip = { 'P', 'K', 3, 4, 0, 0 };
    // Half the stream is a sound beginning without an end: the header reads well and the failure
    // comes during or after unpacking.
    std::vector<char> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<char> corrupted = good;  // the gzip checksum no longer matches
    // Starts behind the ten-byte gzip header and stops before the last eight bytes, which hold the
    // checksum and the length, so the stream is still recognised and its checksum is that of the
    // undamaged data. XOR with a value other than zero changes each byte it touches.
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
    // The listing taken in `SetUp` still has the marker; without taking it again,
    // `expect_nothing_changed` would report the test's own removal.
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
    // `renames` counts attempts, failed ones included: two when the new folder goes in (old aside,
    // new in), three when it is refused, the third being the attempt to put the old one back.
    struct Case {
        char const* name;
        std::size_t failing_renames_from;  // the renames from this one on fail (1 is the first)
        bool intruder;                     // something appears at the location after the first rename
        bool succeeds;
        std::size_t renames;
    };
    // 99 lies beyond the number of renames made here, so none is made to fail. The last two rows
    // have the same values; their names tell them apart, see `put_back_fails`.
    Case const cases[] = {
        { "the new folder goes in", 99, false, true, 2 },
        { "something appeared at the location meanwhile", 99, true, true, 2 },
        { "the new folder refused, the old one put back", 2, false, false, 3 },
        { "the new folder refused, the old one cannot be put back", 2, false, false, 3 },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::pair<fs::path, fs::path>> renames;
        // Read from the end of the name, so rewording that row also changes which rename fails.
        bool const put_back_fails = std::string_view(test.name).ends_with("cannot be put back");
        auto const rename = [&](fs::path const& from, fs::path const& to) -> std::error_code {
            // Recorded before any failure is returned, so that refused attempts are counted and
            // their paths can be checked.
            renames.emplace_back(from, to);
            if (renames.size() == 3 && put_back_fails)
                return std::make_error_code(std::errc::device_or_resource_busy);
            // The two failures carry different errors on purpose: the checks below can then tell
            // that the message reports the refused installation, not the failed putting back.
            if (renames.size() == 2 && test.failing_renames_from <= 2)
                return std::make_error_code(std::errc::io_error);
            auto error = real_rename(from, to);
            // The location is free just after the first rename. A folder with a file in it blocks
            // a rename onto it, so the second rename can succeed only if the installer has cleared
            // the location by then.
            if (renames.size() == 1 && test.intruder) {
                fs::create_directories(bundle);
                write_file(bundle / "intruder", "from another program");
            }
            return error;
        };

        auto result = install_package(make_package(release("top", "1.1.0")), bundle, { .rename = rename });
        // Must stop the test when the count is off, since the lines below index into `renames`.
        ASSERT_EQ(renames.size(), test.renames);
        EXPECT_EQ(renames[0].first, bundle);                                             // old folder moved aside first
        // The backup is one level deeper than staging: the old folder goes into a folder made for
        // it, `apps/<backup>/<name>`, hence two steps up to `apps`. The staging folder is itself
        // renamed into place, hence one step in the check of the second rename.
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
            // The third rename is the first one reversed, from the backup to the original
            // location.
            EXPECT_EQ(renames[2], std::pair(renames[0].second, bundle));
            expect_nothing_changed();
        } else {
            ASSERT_FALSE(result);
            auto const kept = renames[0].second;
            EXPECT_EQ(result.error().text,
                std::make_error_code(std::errc::io_error).message()
                    + "; the previous version could not be put back and is kept at " + kept.native());
            EXPECT_EQ(read_file(kept / "VERSION"), "1.0.0");
            EXPECT_FALSE(fs::exists(bundle));
            // Put back by hand, as the user would after reading the line.
            fs::rename(kept, bundle);
            // Moving the old folder out leaves its empty backup folder behind, which
            // `expect_nothing_changed` would count as something left beside the bundle.
            fs::remove_all(kept.parent_path());
            expect_nothing_changed();
        }
        // Each case starts from the 1.0.0 folder.
        if (test.succeeds) {
            // The failing cases already end with the 1.0.0 folder back in place; after a success
            // it has to be built anew, or the next case would start from 1.1.0.
            fs::remove_all(bundle);
            make_marked_folder(bundle, "1.0.0");
        }
    }
}

// Staging and backup live beside the folder, so TMPDIR on another file system
// (a tmpfs /tmp) does not matter; what an interrupted run left there goes.
TEST_F(InstallTest, StagesBesideTheFolderAndRemovesLeftoversOfAnEarlierRun)
{
    // A rename cannot cross file systems, so staging in TMPDIR would fail here at the second
    // rename. The device numbers show whether the two really differ; where they do not, the test
    // would prove nothing and is skipped.
    fs::path const other_volume = "/dev/shm";
    struct stat here {}, there {};
    if (stat(root.path().c_str(), &here) != 0 || stat(other_volume.c_str(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to put the temporary folder on";
    // Declared after the fixture's own setting and destroyed before it, so TMPDIR goes back first
    // to the test's folder and then to the value from outside.
    TemporaryFolderSetting elsewhere(other_volume);

    auto const apps = bundle.parent_path();
    // One leftover is a plain folder, the other has a folder inside it, so removing them has to be
    // recursive.
    for (auto const* folder : { "a1b2c3", "d4e5f6/current_app" })
        fs::create_directories(apps / (staging_prefix_for(bundle) + folder));
    for (auto const* folder : { "a1b2c3", "d4e5f6/current_app" })
        fs::create_directories(apps / (backup_prefix_for(bundle) + folder));
    // The same kind of name, but for a neighbouring 0.9.0 folder. It may belong to an installation
    // still running there, so it has to stay; the prefix holds the full folder name to keep the
    // two apart.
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
    // Spelled out instead of compared with the functions alone: an installer using other names
    // would not recognise leftovers under these, nor share a lock with a process still using them.
    EXPECT_EQ(staging_prefix_for(bundle), ".tandrel-desktop-1.0.0.update-staging-");
    EXPECT_EQ(backup_prefix_for(bundle), ".tandrel-desktop-1.0.0.update-backup-");
    EXPECT_EQ(lock_file_for(bundle), apps / ".tandrel-desktop-1.0.0.update-lock");
    auto left = beside_the_folder();
    // A directory iterator gives no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { ".tandrel-desktop-0.9.0.update-staging-g7h8i9", "notes.txt" }));
}

// Holds the folder's lock file as a second process would.
class LockFileHolder {
public:
    explicit LockFileHolder(fs::path const& file)
        : fd_(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
    }
    ~LockFileHolder() { release(); }
    // `flock` locks belong to the open file, not to the process, so a second `open` inside the
    // same test program conflicts just as another process would. `LOCK_NB` makes it report a taken
    // lock instead of waiting.
    bool lock() { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void release()
    {
        if (fd_ >= 0)
            close(fd_);
        // Makes a second call, such as the destructor's after an explicit release, do nothing.
        // Closing the same number twice could close a file opened since.
        fd_ = -1;
    }

private:
    int fd_;
};

// The first installation is stopped inside its first rename, when it holds the lock and has the
// folder still in place. The second is started then and must wait; once released, both run to
// their end, and the second one's rename count tells whether it touched the folder.
TEST_F(InstallTest, ASecondInstallationWaitsAndLeavesWhatTheFirstInstalled)
{
    auto const package = make_package(release("top", "1.1.0"));
    std::promise<void> first_inside, first_may_go_on, second_waiting;
    bool paused = false;
    auto const paused_rename = [&](fs::path const& from, fs::path const& to) {
        // Pauses at the first rename only. A promise can be fulfilled once, so doing this again at
        // the second rename would throw.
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

    // Written in the second installation's thread without a lock; reading it is sound because
    // `second.get()` has returned by then.
    std::size_t second_renames = 0;
    auto second = std::async(std::launch::async, [&] {
        return install_package(package, bundle,
            {
                .rename =
                    [&](fs::path const& from, fs::path const& to) {
                        ++second_renames;
                        return real_rename(from, to);
                    },
                .version = "1.1.0",
                .on_waiting = [&] { second_waiting.set_value(); },
            });
    });
    auto waiting = second_waiting.get_future();
    // The answer is kept and checked only after the first installation was let go. Leaving the
    // test here would hang it, as the future of `std::async` waits for its task on destruction.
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
    // Quitting comes first because it leaves 1.0.0 in place. In the other order the second round
    // would find 1.1.0 installed already.
    for (bool quit : { true, false }) {
        SCOPED_TRACE(quit ? "the application quits while it waits" : "the other process finishes");
        LockFileHolder other_process(lock_file_for(bundle));
        ASSERT_TRUE(other_process.lock());
        auto cancellation = std::make_shared<Cancellation>();
        std::promise<void> waiting;
        auto installing = std::async(std::launch::async, [&] {
            return install_package(package, bundle,
                { .version = "1.1.0", .cancellation = cancellation, .on_waiting = [&] { waiting.set_value(); } });
        });
        auto waited = waiting.get_future();
        // Not an `ASSERT`: the task must still be cancelled or given the lock below, or destroying
        // its future would wait on it.
        EXPECT_TRUE(arrives(waited));
        if (quit)
            cancellation->cancel();
        else
            other_process.release();
        // When quitting, `other_process` still holds the lock at this point, so the installation
        // can have ended only through the cancellation.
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
    // The target does not exist. Opening the link with permission to create would make `planted`
    // in the outside folder, which is what the checks below look for.
    fs::create_symlink(outside / "planted", lock_file_for(bundle));
    auto result = install_package(make_package(release("top", "1.1.0")), bundle);
    ASSERT_FALSE(result);
    // Just the beginning is compared; the system's reason follows it.
    EXPECT_TRUE(result.error().text.starts_with("cannot open the installation lock " + lock_file_for(bundle).native()))
        << result.error().text;
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "planted")));
    expect_nothing_changed();
}

}
}
