// The root installer, tandrel-desktop-install, run as root on the 1.0.0 folder
// with packages signed by the key its test build carries: what it installs,
// and each thing it refuses (its own location, the signature, the archive, the
// folder, the arguments), leaving everything as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install_fixture.h"

namespace updater::testing {
namespace {

// Serves as user id and group id alike, both for dropping root in run_helper and for giving a copy
// of the installer away.
constexpr uid_t nobody = 65534;

// A run that never reached the installer still shows in status: 120 when root could not be given
// up, 121 when execve failed, -1 when there was no pipe. The tests expect 0 or 1, so none of these
// passes for an answer of the installer.
struct HelperRun {
    int status = -1;      // the exit status; -1 when it did not exit
    std::string errors;   // what it wrote to standard error
};

// Runs the installer (as root, or as nobody) with these arguments, in an
// environment of the caller's that it must not rely on.
HelperRun run_helper(fs::path const& helper, std::vector<std::string> const& arguments, bool as_nobody = false)
{
    int errors[2];
    if (pipe(errors) != 0)
        return {};
    pid_t const child = fork();
    if (child == 0) {
        // Only standard error is taken over; standard output stays the test program's.
        dup2(errors[1], 2);
        // With both original ends closed, descriptor 2 is the child's one hold on the pipe, so the
        // parent sees the end of it once the installer is gone.
        close(errors[0]);
        close(errors[1]);
        // The order matters: setuid comes last because, once it has given up root, the process may
        // no longer change its groups.
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(120);
        // execve wants pointers to non-const char but does not write through them, so the casts
        // change nothing. The path itself is passed as argument zero.
        std::vector<char*> argv { const_cast<char*>(helper.c_str()) };
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // This is the whole environment, not an addition to the test's own. A program looked up
        // through PATH or a temporary file made under TMPDIR would fail here.
        char const* environment[] = { "PATH=/nonexistent", "TMPDIR=/nonexistent", "LD_LIBRARY_PATH=/nonexistent", nullptr };
        execve(helper.c_str(), argv.data(), const_cast<char**>(environment));
        // Reached only when execve failed. _exit skips the exit handlers and the buffered output
        // that the child inherited from the test program.
        _exit(121);
    }
    // While the parent held its own copy of the write end, read would never report the end and the
    // loop below would hang.
    close(errors[1]);
    HelperRun run;
    char buffer[512];
    // Reading to the end comes before waitpid: an installer that filled the pipe would block, and
    // a parent already waiting for it would never empty it.
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        run.errors.append(buffer, static_cast<std::size_t>(n));
    close(errors[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // An installer killed by a signal has no exit status, so the -1 stays.
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

class RootInstallTest : public InstallTest {
protected:
    void SetUp() override
    {
        // The skip also returns from SetUp, so nothing is set up, and GoogleTest then leaves out
        // the test body.
        if (geteuid() != 0)
            GTEST_SKIP() << "the root installer runs as root";
        InstallTest::SetUp();
        packages = root.path() / "packages";
        fs::create_directories(packages);
    }

    // The package file, signed for 1.1.0 (or with the trusted comment given)
    // by `key` (by default the one the installer carries); its .minisig file
    // lies beside it.
    fs::path signed_package(std::string const& name, std::vector<PackageEntry> const& entries, MinisignKeyPair const& key,
        std::string const& trusted_comment = release_comment("1.1.0"))
    {
        auto const file = packages / (name + ".tar.gz");
        auto const package = make_package(entries);
        write_file(file, std::string(package.begin(), package.end()));
        // The file must be complete by now, as the signature covers its bytes. EXPECT is used
        // because ASSERT only works in functions that return void.
        EXPECT_TRUE(sign_with_minisign(key, file, SignatureAlgorithm::Prehashed, trusted_comment));
        return file;
    }
    fs::path signed_package(std::string const& name, std::vector<PackageEntry> const& entries)
    {
        return signed_package(name, entries, install_helper_key());
    }

    // The order is package, signature, folder; tests that spoil one argument pick it by this
    // index. The signature's name is derived from the package's, so a package under a second name
    // needs a second .minisig file.
    std::vector<std::string> arguments_for(fs::path const& package) const
    {
        return { package.native(), package.native() + ".minisig", bundle.native() };
    }

    // A copy of the installer in a folder of its own, for changing the owner
    // and modes of both.
    fs::path copied_helper(std::string const& folder_name)
    {
        // The modes of folder and copy are set outright, since those they are made with depend on
        // the umask: with 002 the folder would be 0775, which the installer refuses.
        auto const folder = root.path() / folder_name;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0755));
        auto const helper = folder / "tandrel-desktop-install";
        // copy_file fails when the target exists, so every call within a test needs a folder name
        // of its own.
        fs::copy_file(TANDREL_TEST_INSTALL_HELPER, helper);
        fs::permissions(helper, fs::perms(0755));
        return helper;
    }

    fs::path packages;
};

// A package whose entries name another owner, every write bit and set-id bits
// installs root's and writable by root alone; leftovers of an interrupted
// earlier run beside the folder go.
TEST_F(RootInstallTest, InstallsThePackageOwnedAndWritableByRootAlone)
{
    auto entries = release("tandrel-desktop-1.1.0", "1.1.0");
    // The entries are changed by position, so this relies on the order in which release() lists
    // them.
    entries[0].mode = 0777;
    entries[2].mode = 06777;
    entries.push_back(folder_entry("tandrel-desktop-1.1.0/lib", 01777));
    entries.push_back(file_entry("tandrel-desktop-1.1.0/lib/data", "data", 0666));
    entries.push_back(symlink_entry("tandrel-desktop-1.1.0/lib/current", "data"));
    // Unlike lib, neither share nor share/deep is added as an entry here, so the installer has to
    // make them for this file.
    entries.push_back(file_entry("tandrel-desktop-1.1.0/share/deep/file", "made without its folders", 0600));
    // Runs after the last entry is added, so that all of them name the foreign owner.
    for (auto& entry : entries)
        entry.owner = 1000;
    auto const package = signed_package("good", entries);
    // The name begins as the installer's own staging folders do, which is how it can be known as a
    // leftover. The folder inside means that removing it takes a recursive delete.
    auto const leftover = bundle.parent_path() / (staging_prefix_for(bundle) + "x1y2z3");
    fs::create_directories(leftover / "half");
    // File times may come from a coarser clock than now() and lag a little behind it; the second
    // keeps the comparison at the end from failing by chance.
    auto const before = fs::file_time_type::clock::now() - std::chrono::seconds(1);

    auto const run = run_helper(TANDREL_TEST_INSTALL_HELPER, arguments_for(package));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // The listing is compared whole, so a file left over from the 1.0.0 folder fails the test just
    // as a missing one does.
    EXPECT_EQ(folder_listing(bundle),
        (std::vector<std::string> { ".tandrel-app", "VERSION", "lib", "lib/current", "lib/data", "share", "share/deep",
            "share/deep/file", "tandrel-desktop" }));
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    EXPECT_EQ(fs::read_symlink(bundle / "lib/current"), "data");
    // Expected is the package's mode without set-id and sticky bits and without write permission
    // for group and others: 0666 becomes 0644, 06777 and 01777 become 0755. 0600 stays as it is,
    // so no permission is added either. The empty name stands for the folder itself.
    std::vector<std::pair<std::string, unsigned>> const modes = {
        { "", 0755 }, { "tandrel-desktop", 0755 }, { "lib", 0755 }, { "lib/data", 0644 }, { "share/deep", 0755 }, { "share/deep/file", 0600 },
    };
    for (auto const& [name, mode] : modes) {
        struct stat status {};
        ASSERT_EQ(lstat((bundle / name).c_str(), &status), 0) << name;
        // The mask keeps set-id and sticky bits beside the permissions, so one that survived would
        // show, and drops the file type.
        EXPECT_EQ(status.st_mode & 07777, mode) << name;
        EXPECT_EQ(status.st_uid, 0u) << name;
        EXPECT_EQ(status.st_gid, 0u) << name;
    }
    // The link is checked for its owner only, since Linux gives symbolic links no meaningful mode.
    // lstat looks at the link, where stat would report on lib/data.
    struct stat link {};
    ASSERT_EQ(lstat((bundle / "lib/current").c_str(), &link), 0);
    EXPECT_EQ(link.st_uid, 0u);
    // The folder must carry a time of this run, not an older one.
    EXPECT_GE(fs::last_write_time(bundle), before);
    // Neither the leftover made above nor a staging folder of this run may remain.
    EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    EXPECT_EQ(folder_listing(outside), old_outside);
}

// The installer runs as root only from a place only root may change.
TEST_F(RootInstallTest, RefusesToRunUnlessItAndItsFolderAreRootsAlone)
{
    // One good package serves all the cases, so a refusal can only come from who runs the
    // installer or where it lies. The last run installs the same package.
    auto const package = signed_package("good", release("top", "1.1.0"));
    enum class Changed { Nothing, Installer, Folder };  // of a copy of the installer
    struct Case {
        char const* name;
        Changed changed;
        // When set, the number becomes the owner and the group of whatever is changed.
        std::optional<uid_t> owner;
        std::optional<fs::perms> mode;
        std::string error;
        bool as_nobody = false;
    };
    // Cases that change the owner keep mode 0755, and those that change the mode keep root as
    // owner, so each error belongs to one check. 0757 lets others write but not the group, 0775
    // the reverse. 01777 shows that the sticky bit does not make a folder that all may write to
    // acceptable.
    Case const cases[] = {
        { "not run as root", Changed::Nothing, {}, {}, "refusing to run: this program only works as root (through pkexec)", true },
        { "installer owned by another user", Changed::Installer, nobody, {}, "is not owned by root" },
        { "installer writable by others", Changed::Installer, {}, fs::perms(0757), "may be changed by others than root" },
        { "installer writable by its group", Changed::Installer, {}, fs::perms(0775), "may be changed by others than root" },
        { "folder owned by another user", Changed::Folder, nobody, {}, "is not owned by root" },
        { "folder writable by others", Changed::Folder, {}, fs::perms(01777), "may be changed by others than root" },
    };
    int copies = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        fs::path helper = TANDREL_TEST_INSTALL_HELPER;
        if (test.changed != Changed::Nothing) {
            // A new folder for each case (copy1, copy2 and so on) keeps one case's owner or mode
            // from reaching the next.
            helper = copied_helper("copy" + std::to_string(++copies));
            auto const changed = test.changed == Changed::Installer ? helper : helper.parent_path();
            if (test.owner) {
                EXPECT_EQ(lchown(changed.c_str(), *test.owner, *test.owner), 0);
            }
            if (test.mode)
                fs::permissions(changed, *test.mode);
        }
        auto const run = run_helper(helper, arguments_for(package), test.as_nobody);
        // Status 1 is the installer's own refusal; 120 or 121 would mean that run_helper never got
        // as far as running it.
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.starts_with("tandrel-desktop-install: ")) << run.errors;
        EXPECT_NE(run.errors.find(test.error), std::string::npos) << run.errors;
        // The first line break must be the last character, so there is exactly one line. With no
        // text at all both sides would equal npos, a case the prefix check above already fails.
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
        expect_nothing_changed();
    }
    // A copy left as it was made installs: the copying is not what failed.
    auto const run = run_helper(copied_helper("as-made"), arguments_for(package));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
}

// What it is given lies where the user may change it; each way it can be
// wrong fails with one line, before anything beside the folder changes.
TEST_F(RootInstallTest, RefusesWhatItCannotTrust)
{
    // A real key pair, so its signature is well formed and only the key is wrong.
    auto const stranger = generate_minisign_key(root.path(), "stranger");
    ASSERT_TRUE(stranger);
    auto const outside_text = outside.native();
    // Extra entries go after a complete release, so a bad one is met only once the good ones have
    // been read.
    auto const with = [](std::vector<PackageEntry> extra) {
        auto entries = release("top", "1.1.0");
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    struct Case {
        char const* name;
        // A function rather than a ready list, because several cases alter the application folder
        // or its marker. Each does so only when its turn comes; otherwise all the changes would be
        // in force from the first case on.
        std::function<std::vector<std::string>()> arguments;
        std::string error;
    };
    Case const cases[] = {
        { "signed with another key", [&] { return arguments_for(signed_package("stranger", with({}), *stranger)); },
            "The signature was created with a different key than the one provided" },
        { "changed after signing",
            [&] {
                auto package = signed_package("changed", with({}));
                // One byte is appended after signing, so the signature still belongs to the
                // shorter file.
                std::ofstream(package, std::ios::app) << "x";
                return arguments_for(package);
            },
            "The signature verification failed" },
        { "no signature file",
            [&] {
                auto package = signed_package("unsigned", with({}));
                fs::remove(package.native() + ".minisig");
                return arguments_for(package);
            },
            "cannot open " },
        { "signed for a version older than the folder's",
            [&] { return arguments_for(signed_package("older", with({}), install_helper_key(), release_comment("0.9.0"))); },
            "refusing to put version 0.9.0 in place of the newer version 1.0.0" },
        { "signature naming no version",
            [&] {
                // The right key signs this comment, so the signature itself holds; what it lacks
                // is a version: token.
                return arguments_for(signed_package("versionless", with({}), install_helper_key(), "timestamp:1714560000 file:x"));
            },
            "the package's signature names no version" },
        { "package given as a link to a signed one",
            [&] {
                auto package = signed_package("real", with({}));
                fs::create_symlink(package, packages / "link.tar.gz");
                // The signature is copied to the link's name so that both files are found and only
                // the link can be the reason. The expected text is the system's for ELOOP, which
                // open gives for a link under O_NOFOLLOW.
                fs::copy_file(package.native() + ".minisig", packages / "link.tar.gz.minisig");
                return arguments_for(packages / "link.tar.gz");
            },
            "Too many levels of symbolic links" },
        { "package given as a FIFO",
            [&] {
                auto package = signed_package("fifo-source", with({}));
                // Nothing ever writes to this FIFO, so an ordinary open for reading would wait for
                // ever. That the run ends at all is part of what is tested.
                EXPECT_EQ(mkfifo((packages / "fifo.tar.gz").c_str(), 0644), 0);
                fs::copy_file(package.native() + ".minisig", packages / "fifo.tar.gz.minisig");
                return arguments_for(packages / "fifo.tar.gz");
            },
            "is not a regular file" },
        { "archive entry with an absolute path",
            [&] { return arguments_for(signed_package("absolute", with({ file_entry(outside_text + "/evil", "x") }))); },
            "has an absolute path" },
        { "archive entry climbing out",
            [&] { return arguments_for(signed_package("dotdot", with({ file_entry("top/../../outside/evil", "x") }))); },
            "leads out of the package" },
        { "archive link leading out",
            [&] { return arguments_for(signed_package("symlink", with({ symlink_entry("top/link", "../../outside") }))); },
            "is a symbolic link that leads out of the package" },
        { "archive hard link leading out",
            [&] { return arguments_for(signed_package("hardlink", with({ hardlink_entry("top/stolen", outside_text + "/bait") }))); },
            "is a hard link that leads out of the package" },
        { "unmarked folder",
            [&] {
                fs::remove(bundle / std::string(app_folder_marker));
                return arguments_for(signed_package("good", with({})));
            },
            "it does not hold the application's marker file .tandrel-app" },
        { "marker is a link",
            [&] {
                // The marker is moved, not deleted, so the link leads to a genuine one: an
                // installer that followed it would find what it looks for.
                fs::rename(bundle / std::string(app_folder_marker), outside / "marker");
                fs::create_symlink(outside / "marker", bundle / std::string(app_folder_marker));
                return arguments_for(signed_package("good", with({})));
            },
            "it does not hold the application's marker file .tandrel-app" },
        { "folder given as a link to the application folder",
            [&] {
                // The link leads to the properly marked folder, so only its being a link can be
                // the reason for the refusal.
                fs::create_symlink(bundle, root.path() / "link-to-app");
                auto arguments = arguments_for(signed_package("good", with({})));
                arguments[2] = (root.path() / "link-to-app").native();
                return arguments;
            },
            "it is not a folder" },
        { "relative path",
            [&] {
                auto arguments = arguments_for(signed_package("good", with({})));
                // Taken from the current directory, which the child inherits, the path still leads
                // to the signed package; it is refused for its form alone.
                arguments[0] = fs::path(arguments[0]).lexically_relative(fs::current_path()).native();
                return arguments;
            },
            "is not an absolute path" },
        { "a .. in a path",
            [&] {
                auto arguments = arguments_for(signed_package("good", with({})));
                // This path does begin at the root; the .. alone brings the same message as a
                // relative path.
                arguments[2] = (bundle.parent_path() / ".." / "apps" / bundle.filename()).native();
                return arguments;
            },
            "is not an absolute path" },
        { "folder named by a trailing slash", [&] {
             auto arguments = arguments_for(signed_package("good", with({})));
             // After a final slash the last component of the path is empty, which leaves no folder
             // name.
             arguments[2] += "/";
             return arguments;
         },
            "does not name a folder" },
        { "two arguments",
            [&] {
                auto arguments = arguments_for(signed_package("good", with({})));
                arguments.pop_back();
                return arguments;
            },
            "usage: tandrel-desktop-install PACKAGE SIGNATURE FOLDER" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // The case's preparation runs here, just before the installer does.
        auto const run = run_helper(TANDREL_TEST_INSTALL_HELPER, test.arguments());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.starts_with("tandrel-desktop-install: ")) << run.errors;
        EXPECT_NE(run.errors.find(test.error), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
        EXPECT_FALSE(fs::exists(root.path() / "evil"));
        EXPECT_FALSE(fs::exists(outside / "evil"));
        // Each case starts from the marked 1.0.0 folder.
        if (fs::is_symlink(bundle / std::string(app_folder_marker)))
            fs::remove(bundle / std::string(app_folder_marker));
        // exists() follows links, so a marker link that still led to outside/marker would count as
        // present. That is why the link is removed first.
        if (!fs::exists(bundle / std::string(app_folder_marker)))
            write_file(bundle / std::string(app_folder_marker), "tandrel-desktop 1.0.0\n");
        // Removing what is not there is no error, so these run after every case. For link-to-app
        // only the link goes, not the folder behind it.
        fs::remove(outside / "marker");
        fs::remove(root.path() / "link-to-app");
        // Checked after the clean-up, so that what the case itself did to the marker is not taken
        // for the installer's doing.
        expect_nothing_changed();
    }
}

// An entry name may hold line breaks and terminal controls; the installer's
// message stays one line.
TEST_F(RootInstallTest, ItsMessageIsOneLineWhateverThePackageNames)
{
    auto entries = release("top", "1.1.0");
    // The name holds three control characters: a line feed, an escape that begins a clear-screen
    // sequence, and a carriage return.
    entries.push_back(file_entry("top/../\n\x1b[2Jevil\r", "x"));
    auto const run = run_helper(TANDREL_TEST_INSTALL_HELPER, arguments_for(signed_package("names", entries)));
    EXPECT_EQ(run.status, 1);
    // Each control character becomes one question mark: line feed and escape give the first two,
    // the carriage return the last. The rest of the escape sequence, [2J, is printable and stays.
    EXPECT_EQ(run.errors, "tandrel-desktop-install: Refusing the package: its entry \"top/../??[2Jevil?\" leads out of the package with \"..\"\n");
    expect_nothing_changed();
}

}
}
