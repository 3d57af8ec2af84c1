// The root installer, tandrel-desktop-install, run as root from the libexec/ of
// the marked 1.0.0 folder it replaces, with packages signed by the key its
// test build carries: what it installs, the folders it refuses, the inputs it
// refuses to read, each other refusal (its own location, the signature, the
// archive, the arguments), and two installers at once. Every refusal leaves
// everything as it was. As root, in a TMPDIR that only root may change
// (root_tests_main.cpp), so that a folder there can be root's alone.

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <base/file_descriptor.h>

#include "install_fixture.h"

namespace updater::testing {
namespace {

struct HelperRun {
    int status = -1;     // the exit status; -1 when it did not exit
    std::string errors;  // what it wrote to standard error
    bool hung = false;   // still running after a minute, and killed
};

struct StartedHelper {
    pid_t pid = -1;
    int errors = -1;  // the read end of its standard error
};

// Starts the installer (as root, or as nobody) with these arguments and
// `input` as its standard input, as pkexec would, in an environment of the
// caller's that it must not rely on.
StartedHelper start_helper(
    fs::path const& helper, std::vector<std::string> const& arguments, int input, bool as_nobody = false)
{
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0)
        return {};
    pid_t const child = fork();
    if (child == 0) {
        dup2(errors[1], 2);
        if (input >= 0)
            dup2(input, 0);
        else
            close(0);
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(120);
        std::vector<char*> argv { const_cast<char*>(helper.c_str()) };
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        char const* environment[] = { "PATH=/nonexistent", "TMPDIR=/nonexistent", "LD_LIBRARY_PATH=/nonexistent",
            nullptr };
        execve(helper.c_str(), argv.data(), const_cast<char**>(environment));
        _exit(121);
    }
    close(errors[1]);
    return { child, errors[0] };
}

// Waits for the installer's end. One that still runs after a minute (blocked
// on a FIFO or a lock) is killed and reported as hung, so a broken installer
// fails the test instead of holding it.
HelperRun finish_helper(StartedHelper const& started)
{
    HelperRun run;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char buffer[512];
    while (true) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd errors { started.errors, POLLIN, 0 };
        int const ready = left > 0 ? poll(&errors, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            run.hung = true;
            kill(started.pid, SIGKILL);
            break;
        }
        auto const count = read(started.errors, buffer, sizeof buffer);
        if (count <= 0)
            break;
        run.errors.append(buffer, static_cast<std::size_t>(count));
    }
    close(started.errors);
    int status = 0;
    waitpid(started.pid, &status, 0);
    if (!run.hung && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

HelperRun run_helper(
    fs::path const& helper, std::vector<std::string> const& arguments, int input, bool as_nobody = false)
{
    return finish_helper(start_helper(helper, arguments, input, as_nobody));
}

// One line on standard error, status 1, naming `why`.
void expect_refused(HelperRun const& run, std::string const& why)
{
    EXPECT_FALSE(run.hung) << "the installer did not end within a minute";
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.starts_with("tandrel-desktop-install: ")) << run.errors;
    EXPECT_NE(run.errors.find(why), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
}

// The manifest's form of a package's signature: base64 of its .minisig file.
std::string signature_of(fs::path const& package) { return encode_base64(read_file(package.native() + ".minisig")); }

base::FileDescriptor open_for_reading(fs::path const& path)
{
    return base::FileDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

class RootInstallTest : public InstallTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the root installer runs as root";
        InstallTest::SetUp();
        helper = put_install_helper(bundle);
        old_bundle = folder_listing(bundle);
        packages = root.path() / "packages";
        fs::create_directories(packages);
    }

    // The package file, signed for 1.1.0 (or with the trusted comment given)
    // by `key` (by default the one the installer carries); its .minisig file
    // lies beside it.
    fs::path signed_package(std::string const& name, std::vector<PackageEntry> const& entries,
        MinisignKeyPair const& key, std::string const& trusted_comment = release_comment("1.1.0"))
    {
        auto const file = packages / (name + ".tar.gz");
        auto const package = make_package(entries);
        write_file(file, std::string(package.begin(), package.end()));
        EXPECT_TRUE(sign_with_minisign(key, file, SignatureAlgorithm::Prehashed, trusted_comment));
        return file;
    }
    fs::path signed_package(std::string const& name, std::vector<PackageEntry> const& entries)
    {
        return signed_package(name, entries, install_helper_key());
    }

    // Runs an installer on a package as the updater does: the folder and the
    // signature as arguments, the package file as standard input.
    HelperRun install(
        fs::path const& with_helper, fs::path const& folder, fs::path const& package, bool as_nobody = false)
    {
        auto const input = open_for_reading(package);
        return run_helper(with_helper, { folder.native(), signature_of(package) }, input.get(), as_nobody);
    }
    HelperRun install(fs::path const& package) { return install(helper, bundle, package); }

    fs::path helper;  // the folder's own installer
    fs::path packages;
};

// A package whose entries name another owner, every write bit and set-id bits
// installs root's and writable by root alone; leftovers of an interrupted
// earlier run beside the folder go.
TEST_F(RootInstallTest, InstallsThePackageOwnedAndWritableByRootAlone)
{
    auto entries = release("tandrel-desktop-1.1.0", "1.1.0");
    entries[0].mode = 0777;
    entries[2].mode = 06777;
    entries.push_back(folder_entry("tandrel-desktop-1.1.0/lib", 01777));
    entries.push_back(file_entry("tandrel-desktop-1.1.0/lib/data", "data", 0666));
    entries.push_back(symlink_entry("tandrel-desktop-1.1.0/lib/current", "data"));
    entries.push_back(file_entry("tandrel-desktop-1.1.0/share/deep/file", "made without its folders", 0600));
    for (auto& entry : entries)
        entry.owner = 1000;
    auto const package = signed_package("good", entries);
    auto const leftover = bundle.parent_path() / (staging_prefix_for(bundle) + "x1y2z3");
    fs::create_directories(leftover / "half");
    auto const before = fs::file_time_type::clock::now() - std::chrono::seconds(1);

    auto const run = install(package);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(folder_listing(bundle),
        (std::vector<std::string> { ".tandrel-app", "VERSION", "lib", "lib/current", "lib/data", "share", "share/deep",
            "share/deep/file", "tandrel-desktop" }));
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    EXPECT_EQ(fs::read_symlink(bundle / "lib/current"), "data");
    std::vector<std::pair<std::string, unsigned>> const modes = {
        { "", 0755 },
        { "tandrel-desktop", 0755 },
        { "lib", 0755 },
        { "lib/data", 0644 },
        { "share/deep", 0755 },
        { "share/deep/file", 0600 },
    };
    for (auto const& [name, mode] : modes) {
        struct stat status {};
        ASSERT_EQ(lstat((bundle / name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 07777, mode) << name;
        EXPECT_EQ(status.st_uid, 0u) << name;
        EXPECT_EQ(status.st_gid, 0u) << name;
    }
    struct stat link {};
    ASSERT_EQ(lstat((bundle / "lib/current").c_str(), &link), 0);
    EXPECT_EQ(link.st_uid, 0u);
    EXPECT_GE(fs::last_write_time(bundle), before);
    EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    EXPECT_EQ(folder_listing(outside), old_outside);
    // Its lock file beside the folder is root's, and nobody else may open it.
    struct stat lock {};
    ASSERT_EQ(stat((bundle.parent_path() / root_lock_name_for(bundle)).c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, 0u);
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
}

// The installer runs as root only from a place only root may change.
TEST_F(RootInstallTest, RefusesToRunUnlessItAndItsFolderAreRootsAlone)
{
    auto const package = signed_package("good", release("top", "1.1.0"));
    enum class Changed { Nothing, Installer, Folder };  // the folder is the installer's libexec/
    struct Case {
        char const* name;
        Changed changed;
        std::optional<uid_t> owner;
        std::optional<fs::perms> mode;
        std::string error;
        bool as_nobody = false;
    };
    Case const cases[] = {
        { "not run as root", Changed::Nothing, {}, {},
            "refusing to run: this program only works as root (through pkexec)", true },
        { "installer owned by another user", Changed::Installer, nobody, {}, "is not owned by root" },
        { "installer writable by others", Changed::Installer, {}, fs::perms(0757),
            "may be changed by others than root" },
        { "installer writable by its group", Changed::Installer, {}, fs::perms(0775),
            "may be changed by others than root" },
        { "folder owned by another user", Changed::Folder, nobody, {}, "is not owned by root" },
        { "folder writable by others", Changed::Folder, {}, fs::perms(01777), "may be changed by others than root" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const changed = test.changed == Changed::Installer ? helper : helper.parent_path();
        if (test.owner) {
            EXPECT_EQ(lchown(changed.c_str(), *test.owner, *test.owner), 0);
        }
        if (test.mode)
            fs::permissions(changed, *test.mode);
        auto const run = install(helper, bundle, package, test.as_nobody);
        expect_refused(run, "refusing to run: ");
        EXPECT_NE(run.errors.find(test.error), std::string::npos) << run.errors;
        EXPECT_EQ(lchown(changed.c_str(), 0, 0), 0);
        fs::permissions(changed, fs::perms(0755));
        expect_nothing_changed();
    }
    // Put back as it was made, it installs: the changes are what failed.
    auto const run = install(package);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
}

// It replaces only the folder whose libexec/ holds it, only while that folder,
// each folder above it and its marker are root's alone, and only when the
// marker names a version. Each case is a 1.0.0 folder of its own with the
// installer inside; the refused ones stay as they were, with nothing beside.
TEST_F(RootInstallTest, ReplacesOnlyItsOwnFolderAndOnlyWhileItIsRootsAlone)
{
    auto const package = signed_package("good", release("top", "1.1.0"));
    auto const cases_root = root.path() / "cases";
    // A 1.0.0 folder with its installer, in a parent of its own.
    auto const marked = [&](std::string const& parent, fs::perms parent_mode = fs::perms(0755)) {
        auto const folder = cases_root / parent / "tandrel-desktop-1.0.0";
        make_marked_folder(folder, "1.0.0");
        fs::permissions(folder.parent_path(), parent_mode);
        put_install_helper(folder);
        return folder;
    };
    struct Call {
        fs::path helper;
        fs::path folder;        // named to the installer
        fs::path refused = {};  // the folder it must leave alone; empty: `folder`
    };
    // The folder's own installer, asked to replace it.
    auto const its_own = [](fs::path const& folder) { return Call { install_helper_for(folder), folder }; };
    struct Case {
        char const* name;
        std::function<Call()> make;
        std::string refusal;  // empty: it installs
    };
    Case const cases[] = {
        { "its own folder, root's alone", [&] { return its_own(marked("own")); }, "" },
        // As when a user drops a marker into /var/tmp.
        { "a sticky folder that everyone may write to, holding a marker",
            [&] {
                auto const folder = cases_root / "sticky";
                make_marked_folder(folder, "1.0.0");
                fs::permissions(folder, fs::perms(01777));
                put_install_helper(folder);
                return its_own(folder);
            },
            "sticky may be changed by others than root" },
        { "a folder in a sticky folder that everyone may write to",
            [&] { return its_own(marked("shared", fs::perms(01777))); }, "shared may be changed by others than root" },
        { "a folder in a folder its group may write to", [&] { return its_own(marked("group", fs::perms(0775))); },
            "group may be changed by others than root" },
        { "a folder the user owns, with a marker",
            [&] {
                auto const folder = marked("users");
                EXPECT_EQ(lchown(folder.c_str(), nobody, nobody), 0);
                return its_own(folder);
            },
            "tandrel-desktop-1.0.0 is not owned by root" },
        { "a root-owned folder whose marker the user owns",
            [&] {
                auto const folder = marked("marker");
                EXPECT_EQ(lchown((folder / std::string(app_folder_marker)).c_str(), nobody, nobody), 0);
                return its_own(folder);
            },
            ".tandrel-app is not owned by root" },
        { "another root-owned folder holding a marker",
            [&] {
                auto const own = marked("mine");
                return Call { install_helper_for(own), marked("another"), own };
            },
            "this installer only replaces its own folder" },
        { "a marker without a version",
            [&] {
                auto const folder = marked("versionless");
                write_file(folder / std::string(app_folder_marker), "tandrel-desktop\n");
                return its_own(folder);
            },
            ".tandrel-app names no version" },
        // As cmake --install lays it out: not inside an application folder.
        { "an installer outside an application folder's libexec/",
            [&] {
                auto const prefix = cases_root / "prefix";
                make_marked_folder(prefix, "1.0.0");
                auto const installer = prefix / "libexec" / "tandrel-desktop" / "tandrel-desktop-install";
                fs::create_directories(installer.parent_path());
                fs::copy_file(install_helper_for(marked("unused")), installer);
                return Call { installer, prefix };
            },
            "does not lie in an application folder's libexec/" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const call = test.make();
        auto const left_alone = call.refused.empty() ? call.folder : call.refused;
        std::vector<fs::path> const watched { call.folder, left_alone };
        std::vector<std::vector<std::string>> before, beside_before;
        for (auto const& folder : watched) {
            before.push_back(folder_listing(folder));
            beside_before.push_back(folder_listing(folder.parent_path()));
        }
        auto const run = install(call.helper, call.folder, package);
        if (test.refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(read_file(call.folder / "VERSION"), "1.1.0");
            continue;
        }
        expect_refused(run, test.refusal);
        for (std::size_t i = 0; i < watched.size(); ++i) {
            EXPECT_EQ(folder_listing(watched[i]), before[i]) << watched[i];
            EXPECT_EQ(read_file(watched[i] / "VERSION"), "1.0.0") << watched[i];
            // No lock file, no staging folder: nothing was made beside it.
            EXPECT_EQ(folder_listing(watched[i].parent_path()), beside_before[i]) << watched[i];
        }
    }
    expect_nothing_changed();
}

// The package arrives on standard input, which the caller opened with its own
// rights: the installer opens no path for it, so root never opens a device, a
// FIFO or anything else the caller names. Whatever is not a regular file is
// refused before anything is read from it, so nothing can hold the installer.
TEST_F(RootInstallTest, RefusesAnInputThatIsNotARegularFile)
{
    auto const package = signed_package("good", release("top", "1.1.0"));
    ASSERT_EQ(mkfifo((packages / "fifo").c_str(), 0644), 0);
    fs::create_symlink(package, packages / "link.tar.gz");
    int writer = -1;  // of the pipe, held open: a read from it would wait for ever
    struct Case {
        char const* name;
        std::function<base::FileDescriptor()> open;
    };
    Case const cases[] = {
        // Opened without waiting for a writer, as no caller could otherwise.
        { "a FIFO without a writer",
            [&] {
                return base::FileDescriptor(open((packages / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            } },
        { "a pipe whose writer stays open",
            [&] {
                int ends[2] = { -1, -1 };
                EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
                writer = ends[1];
                return base::FileDescriptor(ends[0]);
            } },
        { "/dev/null", [] { return open_for_reading("/dev/null"); } },
        { "a folder",
            [&] { return base::FileDescriptor(open(packages.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); } },
        { "a link to the signed package",
            [&] {
                return base::FileDescriptor(open((packages / "link.tar.gz").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const input = test.open();
        ASSERT_TRUE(input.valid());
        auto const run = run_helper(helper, { bundle.native(), signature_of(package) }, input.get());
        expect_refused(run, "standard input is not a regular file");
        if (writer >= 0)
            close(std::exchange(writer, -1));
        expect_nothing_changed();
    }
}

// What it is given comes from the user; each way it can be wrong fails with
// one line, before anything beside the folder changes.
TEST_F(RootInstallTest, RefusesWhatItCannotTrust)
{
    auto const stranger = generate_minisign_key(root.path(), "stranger");
    ASSERT_TRUE(stranger);
    auto const outside_text = outside.native();
    auto const with = [](std::vector<PackageEntry> extra) {
        auto entries = release("top", "1.1.0");
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    struct Input {
        std::vector<std::string> arguments;
        fs::path package;  // its standard input
    };
    auto const usual = [&](fs::path const& package) {
        return Input { { bundle.native(), signature_of(package) }, package };
    };
    auto const good = [&] { return usual(signed_package("good", with({}))); };
    auto const changed = [&](std::function<void(Input&)> change) {
        return [=] {
            auto input = good();
            change(input);
            return input;
        };
    };
    struct Case {
        char const* name;
        std::function<Input()> input;
        std::string error;
    };
    Case const cases[] = {
        { "signed with another key", [&] { return usual(signed_package("stranger", with({}), *stranger)); },
            "The signature was created with a different key than the one provided" },
        { "changed after signing",
            [&] {
                auto package = signed_package("changed", with({}));
                std::ofstream(package, std::ios::app) << "x";
                return usual(package);
            },
            "The signature verification failed" },
        { "a signature that is not base64", changed([](Input& input) { input.arguments[1] = "not base64!"; }),
            "Invalid base64 text" },
        { "an empty signature", changed([](Input& input) { input.arguments[1] = ""; }), "the signature is empty" },
        { "signed for a version older than the folder's",
            [&] { return usual(signed_package("older", with({}), install_helper_key(), release_comment("0.9.0"))); },
            "refusing to put version 0.9.0 in place of the newer version 1.0.0" },
        { "signature naming no version",
            [&] {
                return usual(
                    signed_package("versionless", with({}), install_helper_key(), "timestamp:1714560000 file:x"));
            },
            "the package's signature names no version" },
        { "archive entry with an absolute path",
            [&] { return usual(signed_package("absolute", with({ file_entry(outside_text + "/evil", "x") }))); },
            "has an absolute path" },
        { "archive entry climbing out",
            [&] { return usual(signed_package("dotdot", with({ file_entry("top/../../outside/evil", "x") }))); },
            "leads out of the package" },
        { "archive link leading out",
            [&] { return usual(signed_package("symlink", with({ symlink_entry("top/link", "../../outside") }))); },
            "is a symbolic link that leads out of the package" },
        { "archive hard link leading out",
            [&] {
                return usual(
                    signed_package("hardlink", with({ hardlink_entry("top/stolen", outside_text + "/bait") })));
            },
            "is a hard link that leads out of the package" },
        { "unmarked folder",
            [&] {
                fs::remove(bundle / std::string(app_folder_marker));
                return good();
            },
            "does not hold the application's marker file .tandrel-app" },
        { "marker is a link",
            [&] {
                fs::rename(bundle / std::string(app_folder_marker), outside / "marker");
                fs::create_symlink(outside / "marker", bundle / std::string(app_folder_marker));
                return good();
            },
            "does not hold the application's marker file .tandrel-app" },
        { "folder given as a link to the application folder", changed([&](Input& input) {
             fs::create_symlink(bundle, root.path() / "link-to-app");
             input.arguments[0] = (root.path() / "link-to-app").native();
         }),
            "this installer only replaces its own folder" },
        { "relative path", changed([](Input& input) {
             input.arguments[0] = fs::path(input.arguments[0]).lexically_relative(fs::current_path()).native();
         }),
            "is not an absolute path" },
        { "a .. in a path", changed([&](Input& input) {
             input.arguments[0] = (bundle.parent_path() / ".." / "apps" / bundle.filename()).native();
         }),
            "is not an absolute path" },
        { "folder named by a trailing slash", changed([](Input& input) { input.arguments[0] += "/"; }),
            "does not name a folder" },
        { "one argument", changed([](Input& input) { input.arguments.pop_back(); }),
            "usage: tandrel-desktop-install FOLDER SIGNATURE < PACKAGE" },
        { "three arguments", changed([](Input& input) { input.arguments.push_back(input.arguments[0]); }),
            "usage: tandrel-desktop-install FOLDER SIGNATURE < PACKAGE" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const input = test.input();
        auto const package = open_for_reading(input.package);
        expect_refused(run_helper(helper, input.arguments, package.get()), test.error);
        EXPECT_FALSE(fs::exists(root.path() / "evil"));
        EXPECT_FALSE(fs::exists(outside / "evil"));
        // Each case starts from the marked 1.0.0 folder.
        if (fs::is_symlink(bundle / std::string(app_folder_marker)))
            fs::remove(bundle / std::string(app_folder_marker));
        if (!fs::exists(bundle / std::string(app_folder_marker)))
            write_file(bundle / std::string(app_folder_marker), "tandrel-desktop 1.0.0\n");
        fs::remove(outside / "marker");
        fs::remove(root.path() / "link-to-app");
        expect_nothing_changed();
    }
}

// An entry name may hold line breaks and terminal controls; the installer's
// message stays one line.
TEST_F(RootInstallTest, ItsMessageIsOneLineWhateverThePackageNames)
{
    auto entries = release("top", "1.1.0");
    entries.push_back(file_entry("top/../\n\x1b[2Jevil\r", "x"));
    auto const run = install(signed_package("names", entries));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
        "tandrel-desktop-install: Refusing the package: its entry \"top/../??[2Jevil?\" leads out of the package with "
        "\"..\"\n");
    expect_nothing_changed();
}

// True once `pid` waits for a flock held by another (a "->" line of
// /proc/locks); false when that has not happened within a minute.
bool waits_for_a_lock(pid_t pid)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            std::istringstream fields(line);
            std::string number, arrow, kind, advisory, mode;
            pid_t holder = 0;
            if (fields >> number >> arrow >> kind >> advisory >> mode >> holder && arrow == "->" && kind == "FLOCK"
                && holder == pid)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// True once `pid` is stopped; false when that has not happened within a minute.
bool is_stopped(pid_t pid)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto const end_of_name = text.rfind(')');
        if (end_of_name != std::string::npos && text.compare(end_of_name, 4, ") T ") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Two installers at once on the 1.0.0 folder, 1.2.0 and 1.0.0: whichever
// installs first, the folder ends at 1.2.0. The one that waits has checked the
// folder and read the package before the other one installs: it is held at
// the lock (the test holds it), stopped there, and let go on only once the
// other one has finished.
TEST_F(RootInstallTest, TwoInstallersAtOnceLeaveTheNewerRelease)
{
    auto const newer = signed_package("newer", release("top", "1.2.0"), install_helper_key(), release_comment("1.2.0"));
    auto const same = signed_package("same", release("top", "1.0.0"), install_helper_key(), release_comment("1.0.0"));
    struct Case {
        char const* name;
        fs::path waits, goes_first;
        std::string waiting_refusal;  // empty: the waiting one installs too
    };
    Case const cases[] = {
        { "1.0.0 waits while 1.2.0 installs", same, newer,
            "refusing to put version 1.0.0 in place of the newer version 1.2.0" },
        { "1.2.0 waits while 1.0.0 installs", newer, same, "" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(bundle);
        make_marked_folder(bundle, "1.0.0");
        put_install_helper(bundle);

        auto lock = std::make_optional<base::FileDescriptor>(
            open((bundle.parent_path() / root_lock_name_for(bundle)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(lock->valid());
        ASSERT_EQ(flock(lock->get(), LOCK_EX), 0);
        auto const waiting_input = open_for_reading(test.waits);
        auto const waiting = start_helper(helper, { bundle.native(), signature_of(test.waits) }, waiting_input.get());
        bool const held = waits_for_a_lock(waiting.pid);
        if (held) {
            kill(waiting.pid, SIGSTOP);
            EXPECT_TRUE(is_stopped(waiting.pid));
        }
        lock.reset();
        auto const first = install(test.goes_first);
        kill(waiting.pid, SIGCONT);
        auto const last = finish_helper(waiting);
        ASSERT_TRUE(held) << "the first installer never waited for the lock: " << last.errors;

        EXPECT_EQ(first.status, 0) << first.errors;
        if (test.waiting_refusal.empty()) {
            EXPECT_EQ(last.status, 0) << last.errors;
        } else {
            expect_refused(last, test.waiting_refusal);
        }
        EXPECT_EQ(installed_version(bundle), "1.2.0");
        EXPECT_EQ(read_file(bundle / "VERSION"), "1.2.0");
        EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    }
}

}
}
