// WebKit's sandbox for the web processes: found unable to start before any
// page, with one error naming the cause and the fix; never left off.
#include "web_sandbox.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "../../support/scoped_env.h"
#include "gtk_app.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own under the test's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "web-sandbox-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    fs::path const& path() const { return path_; }

    fs::path write(fs::path const& name, std::string const& text, bool executable = false) const
    {
        auto file = path_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        if (executable)
            chmod(file.c_str(), 0755);
        return file;
    }

private:
    fs::path path_;
};

constexpr char namespaces_refused[] = "#!/bin/sh\n"
                                      "echo 'bwrap: No permissions to create new namespace' >&2\n"
                                      "echo 'a second line' >&2\n"
                                      "exit 1\n";

TEST(GtkWebSandbox, ProbeNamesTheCauseAndTheFix)
{
    TemporaryFolder folder;
    auto proc_sys = folder.path() / "sys";
    folder.write("sys/user/max_user_namespaces", "0\n");
    struct Case {
        char const* name;
        shell::SandboxPrograms programs;
        std::string error;  // empty: the sandbox can start
    };
    Case const cases[] = {
        { "the system's programs", {}, "" },
        { "no bubblewrap", { folder.path() / "missing/bwrap", "/usr/bin/xdg-dbus-proxy" },
            "the web sandbox cannot start: " + (folder.path() / "missing/bwrap").string()
                + " is missing; install bubblewrap" },
        { "bubblewrap that cannot run", { folder.write("plain/bwrap", "not a program"), "/usr/bin/xdg-dbus-proxy" },
            "the web sandbox cannot start: " + (folder.path() / "plain/bwrap").string()
                + " is missing; install bubblewrap" },
        { "no D-Bus proxy", { "/usr/bin/bwrap", folder.path() / "missing/xdg-dbus-proxy" },
            "the web sandbox cannot start: " + (folder.path() / "missing/xdg-dbus-proxy").string()
                + " is missing; install xdg-dbus-proxy" },
        { "no namespaces", { folder.write("refusing/bwrap", namespaces_refused, true), "/usr/bin/xdg-dbus-proxy" },
            "the web sandbox cannot start: bubblewrap cannot make its namespaces (bwrap: No permissions to create new "
            "namespace); enable unprivileged user namespaces: sysctl -w user.max_user_namespaces=16384" },
        { "a silent failure", { folder.write("silent/bwrap", "#!/bin/sh\nexit 3\n", true), "/usr/bin/xdg-dbus-proxy" },
            "the web sandbox cannot start: bubblewrap cannot make its namespaces (Child process exited with code 3); "
            "enable unprivileged user namespaces: sysctl -w user.max_user_namespaces=16384" },
    };
    for (auto const& c : cases) {
        auto probed = shell::probe_web_sandbox(c.programs, proc_sys);
        if (c.error.empty())
            EXPECT_TRUE(probed) << c.name << ": " << probed.error().message;
        else
            EXPECT_EQ(probed ? std::string("started") : probed.error().message, c.error) << c.name;
    }
}

// The probe the backend starts on a thread of its own finds what the probe
// finds when it runs where it is asked, and keeps its answer.
TEST(GtkWebSandbox, TheProbeOnItsOwnThreadFindsTheSame)
{
    TemporaryFolder folder;
    shell::SandboxPrograms const cases[] = {
        {},
        { folder.path() / "missing/bwrap", "/usr/bin/xdg-dbus-proxy" },
        { "/usr/bin/bwrap", folder.path() / "missing/xdg-dbus-proxy" },
        { folder.write("refusing/bwrap", namespaces_refused, true), "/usr/bin/xdg-dbus-proxy" },
        { folder.write("silent/bwrap", "#!/bin/sh\nexit 3\n", true), "/usr/bin/xdg-dbus-proxy" },
    };
    auto text = [](base::Result<> const& result) { return result ? std::string("can start") : result.error().message; };
    for (auto const& programs : cases) {
        shell::SandboxProbe probe(programs);
        auto const expected = text(shell::probe_web_sandbox(programs));
        EXPECT_EQ(text(probe.result()), expected) << programs.bwrap;
        EXPECT_EQ(text(probe.result()), expected) << programs.bwrap << ", asked again";
    }
}

TEST(GtkWebSandbox, TheFixNamesTheKernelSettingThatBlocksUserNamespaces)
{
    struct Case {
        std::vector<std::pair<char const*, char const*>> settings;  // file under /proc/sys, value
        std::string fix;
    };
    std::string const generic = "enable unprivileged user namespaces (sysctl kernel.unprivileged_userns_clone=1, "
                                "user.max_user_namespaces above 0)";
    Case const cases[] = {
        { {}, generic },
        { { { "kernel/unprivileged_userns_clone", "1" }, { "user/max_user_namespaces", "15000" } }, generic },
        { { { "kernel/unprivileged_userns_clone", "0\n" } },
            "enable unprivileged user namespaces: sysctl -w kernel.unprivileged_userns_clone=1" },
        { { { "user/max_user_namespaces", "0" } },
            "enable unprivileged user namespaces: sysctl -w user.max_user_namespaces=16384" },
        { { { "kernel/apparmor_restrict_unprivileged_userns", "1\n" } },
            "enable unprivileged user namespaces: sysctl -w kernel.apparmor_restrict_unprivileged_userns=0" },
        { { { "kernel/unprivileged_userns_clone", "0" }, { "user/max_user_namespaces", "0" } },
            "enable unprivileged user namespaces: sysctl -w kernel.unprivileged_userns_clone=1 and "
            "sysctl -w user.max_user_namespaces=16384" },
    };
    for (auto const& c : cases) {
        TemporaryFolder folder;
        for (auto const& [file, value] : c.settings)
            folder.write(file, value);
        EXPECT_EQ(shell::user_namespace_fix(folder.path()), c.fix);
    }
}

TEST(GtkWebSandbox, ASessionBusInAFolderThatIsGoneStopsTheStart)
{
    TemporaryFolder folder;
    auto const gone = (folder.path() / "gone").string();
    struct Case {
        std::string address;
        std::optional<std::string> missing;
    };
    Case const cases[] = {
        { "", std::nullopt },
        { "unix:path=" + folder.path().string() + "/bus", std::nullopt },
        { "unix:abstract=" + gone + "/bus", std::nullopt },
        { "tcp:host=127.0.0.1,port=1", std::nullopt },
        { "unix:path=bus", std::nullopt },
        { "unix:tmpdir=" + gone, std::nullopt },
        { "unix:path=" + gone + "/bus", gone },
        { "unix:guid=0123,path=" + gone + "/bus", gone },
        { "unix:abstract=x;unix:path=" + gone + "/deeper/bus", gone + "/deeper" },
        { "unix:path=" + gone + "/bus;unix:abstract=x", gone },
        // Taken as written, as WebKit takes it.
        { "unix:path=" + folder.path().string() + "/bus,guid=1;unix:path=" + gone + "%2Fx/bus", gone + "%2Fx" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::missing_session_bus_folder(c.address), c.missing) << c.address;

    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + gone + "/bus").c_str());
    GtkTestApp test;
    auto built = test.build("<!doctype html><p>never shown</p>");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message,
        "the web sandbox cannot start: the session bus's folder " + gone
            + " does not exist (DBUS_SESSION_BUS_ADDRESS); start the app in a desktop session");
}

// WebKit leaves the sandbox off whenever this variable is set to anything but
// "0"; the application then does not start, rather than show pages outside it.
TEST(GtkWebSandbox, TheSwitchThatTurnsItOffStopsTheStart)
{
    for (auto value : { "1", "" }) {
        ScopedEnv off("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", value);
        GtkTestApp test;
        auto built = test.build("<!doctype html><p>never shown</p>");
        ASSERT_FALSE(built) << "value \"" << value << "\"";
        EXPECT_EQ(built.error().message,
            "the web sandbox cannot start: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS turns it off; unset it, pages are "
            "only shown in the sandbox");
    }
}

}
