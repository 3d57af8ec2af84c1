// Installing packages over an application folder in a temporary tree: the
// happy path, packages that try to write outside the staging folder, failures at
// each step, and the privileged path as an unprivileged user.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <https_test_server.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <updater/install.h>
#include <updater/platform_profile.h>

#include "package_test_support.h"

namespace updater::testing {
namespace {

namespace fs = std::filesystem;

// Sets TMPDIR for the test's lifetime.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(fs::path const& folder)
    {
        if (char const* value = std::getenv("TMPDIR"))
            previous_ = value;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSetting()
    {
        if (previous_)
            setenv("TMPDIR", previous_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> previous_;
};

std::vector<std::string> folder_listing(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).native());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<PackageEntry> release(std::string const& top, std::string const& version)
{
    return {
        folder_entry(top + "/"),
        file_entry(top + "/" + std::string(app_folder_marker), ""),
        file_entry(top + "/tandrel-desktop", "binary " + version, 0755),
        file_entry(top + "/VERSION", version),
    };
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::permissions(root.path(), fs::perms(0755));
        temp = root.path() / "tmp";
        outside = root.path() / "outside";
        bundle = root.path() / "apps" / "tandrel-desktop-1.0.0";
        for (auto const& folder : { temp, outside, bundle })
            fs::create_directories(folder);
        write_file(bundle / std::string(app_folder_marker), "");
        write_file(bundle / "tandrel-desktop", "binary 1.0.0");
        write_file(bundle / "VERSION", "1.0.0");
        write_file(bundle / "only-in-1.0.0", "");
        write_file(outside / "bait", "keep me");
        old_bundle = folder_listing(bundle);
        old_outside = folder_listing(outside);
    }

    // The old bundle, everything outside staging, and no temporary folders left.
    void expect_nothing_changed()
    {
        EXPECT_EQ(folder_listing(bundle), old_bundle);
        EXPECT_EQ(read_file(bundle / "VERSION"), "1.0.0");
        EXPECT_EQ(folder_listing(outside), old_outside);
        EXPECT_EQ(read_file(outside / "bait"), "keep me");
        EXPECT_EQ(folder_listing(temp), std::vector<std::string> {});
    }

    TemporaryDirectory root;
    fs::path temp, outside, bundle;
    std::vector<std::string> old_bundle, old_outside;
};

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

    TemporaryFolderSetting setting(temp);
    auto const package = make_package(entries);
    auto result = install_package(package, bundle);
    ASSERT_TRUE(result) << result.error().text;

    EXPECT_EQ(folder_listing(bundle),
        (std::vector<std::string> { ".tandrel-app", "VERSION", "lib", "lib/copy", "lib/current", "lib/data", "run", "share",
            "share/doc", "share/doc/README", "tandrel-desktop" }));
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
    TemporaryFolderSetting setting(temp);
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

    TemporaryFolderSetting setting(temp);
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
    TemporaryFolderSetting setting(temp);
    auto result = install_package(make_package(release("top", "1.1.0")), bundle);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text.find(bundle.native()), std::string::npos);
    expect_nothing_changed();
}

TEST_F(InstallTest, PutsTheOldFolderBackWhenTheNewOneCannotBeMovedIn)
{
    std::vector<std::pair<fs::path, fs::path>> renames;
    auto const failing_second_rename = [&](fs::path const& from, fs::path const& to) -> std::error_code {
        renames.emplace_back(from, to);
        if (renames.size() == 2)
            return std::make_error_code(std::errc::io_error);
        return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code {} : std::error_code(errno, std::system_category());
    };

    TemporaryFolderSetting setting(temp);
    auto result = install_package(make_package(release("top", "1.1.0")), bundle, {}, failing_second_rename);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, std::make_error_code(std::errc::io_error).message());
    ASSERT_EQ(renames.size(), 3u);
    EXPECT_EQ(renames[0].first, bundle);                       // old folder moved aside
    EXPECT_EQ(renames[1].second, bundle);                      // new folder refused
    EXPECT_EQ(renames[2], std::pair(renames[0].second, bundle));  // old folder put back
    expect_nothing_changed();
}

TEST_F(InstallTest, TemporaryFolderOnAnotherFileSystemFailsCleanly)
{
    fs::path const other_volume = "/dev/shm";
    struct stat here {}, there {};
    if (stat(root.path().c_str(), &here) != 0 || stat(other_volume.c_str(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to put the temporary folder on";
    auto const shm_temp = other_volume / ("tandrel-install-test-" + std::to_string(getpid()));
    fs::create_directories(shm_temp);

    TemporaryFolderSetting setting(shm_temp);
    auto result = install_package(make_package(release("top", "1.1.0")), bundle);
    auto const left_over = folder_listing(shm_temp);
    fs::remove_all(shm_temp);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, std::strerror(EXDEV));
    EXPECT_EQ(left_over, std::vector<std::string> {});
    expect_nothing_changed();
}

// The privileged path needs a user who may not move the folder, so these run in
// a child process that drops to "nobody".
class PrivilegedInstallTest : public InstallTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to become another user";
        InstallTest::SetUp();
        fs::permissions(temp, fs::perms(0777));
        fake_bin = root.path() / "bin";
        fs::create_directories(fake_bin);
    }

    void add_program(std::string const& name, std::string const& script)
    {
        write_file(fake_bin / name, "#!/bin/sh\n" + script + "\n");
        fs::permissions(fake_bin / name, fs::perms(0755));
    }

    // Runs the installation as "nobody" with PATH set to `path`; the error text, or "" on success.
    std::string install_as_nobody(std::string const& path, MainThreadRunner const& runner)
    {
        auto const package = make_package(release("top", "1.1.0"));
        int channel[2];
        if (pipe(channel) != 0)
            return "pipe failed";
        pid_t const child = fork();
        if (child == 0) {
            close(channel[0]);
            std::string answer;
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                answer = "could not become nobody";
            } else {
                setenv("PATH", path.c_str(), 1);
                setenv("TMPDIR", temp.c_str(), 1);
                auto result = install_package(package, bundle, runner);
                answer = result ? "" : result.error().text;
            }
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
        return answer;
    }

    fs::path fake_bin;
};

TEST_F(PrivilegedInstallTest, RefusedOrMissingPromptLeavesTheFolderInPlace)
{
    add_program("pkexec", "exit 126");  // the user dismissed the prompt
    add_program("touch", "exit 0");
    auto const run_on_other_thread = [](std::function<void()> function) {
        std::thread(std::move(function)).join();
        return true;
    };
    struct Case {
        char const* name;
        std::string path;
        MainThreadRunner runner;
    };
    Case const cases[] = {
        { "prompt dismissed, on the calling thread", fake_bin.native(), {} },
        { "prompt dismissed, on the main thread", fake_bin.native(), run_on_other_thread },
        { "no pkexec", (root.path() / "empty").native(), {} },
        { "event loop gone", fake_bin.native(), [](std::function<void()>) { return false; } },
        { "function dropped unrun", fake_bin.native(), [](std::function<void()> function) {
             auto dropped = std::move(function);
             return true;
         } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(install_as_nobody(test.path, test.runner), privileged_move_failed);
        expect_nothing_changed();
    }
}

TEST_F(PrivilegedInstallTest, PromptRunsTheMoveCommandOnTheMainThread)
{
    // A stand-in for pkexec that records what it was asked to run instead of running it.
    add_program("pkexec", "printf '%s\\n' \"$@\" > " + shell_quote((temp / "asked").native()) + "; exit 1");
    std::thread::id runner_thread;
    auto const runner = [&](std::function<void()> function) {
        std::thread([&, function = std::move(function)] {
            runner_thread = std::this_thread::get_id();
            function();
        }).join();
        return true;
    };
    EXPECT_EQ(install_as_nobody(fake_bin.native(), runner), privileged_move_failed);
    auto const asked = read_file(temp / "asked");
    fs::remove(temp / "asked");
    EXPECT_TRUE(asked.starts_with("/bin/sh\n-c\nrm -rf '" + bundle.native() + "' && mv -f '" + temp.native() + "/tandrel-update-staging-"))
        << asked;
    expect_nothing_changed();
}

}
}
