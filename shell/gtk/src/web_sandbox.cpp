#include "web_sandbox.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <ascii/ascii.h>

namespace shell {

namespace {

constexpr char cannot_start[] = "the web sandbox cannot start: ";
// bubblewrap's own words can be long; the line keeps their start.
constexpr std::size_t max_reason_bytes = 240;

bool is_executable(std::filesystem::path const& program) { return access(program.c_str(), X_OK) == 0; }

std::optional<std::string> read_setting(std::filesystem::path const& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return std::string(ascii::trim(line));
}

// The first line bubblewrap wrote, or what GLib says of how it ended.
std::string failure_reason(char const* standard_error, GError const* error)
{
    std::string_view text = standard_error ? standard_error : "";
    text = ascii::trim(text.substr(0, text.find('\n')));
    if (text.empty() && error)
        text = error->message;
    return std::string(text.substr(0, max_reason_bytes));
}

}

std::string user_namespace_fix(std::filesystem::path const& proc_sys)
{
    struct Setting {
        char const* file;
        char const* blocking;  // the value that keeps user namespaces from being made
        char const* fix;
    };
    // Debian's own switch, the kernel's limit, and Ubuntu's AppArmor restriction.
    static Setting const settings[] = {
        { "kernel/unprivileged_userns_clone", "0", "sysctl -w kernel.unprivileged_userns_clone=1" },
        { "user/max_user_namespaces", "0", "sysctl -w user.max_user_namespaces=16384" },
        { "kernel/apparmor_restrict_unprivileged_userns", "1",
            "sysctl -w kernel.apparmor_restrict_unprivileged_userns=0" },
    };
    std::string fixes;
    for (auto const& setting : settings) {
        if (read_setting(proc_sys / setting.file) != setting.blocking)
            continue;
        fixes += fixes.empty() ? "" : " and ";
        fixes += setting.fix;
    }
    if (fixes.empty())
        return "enable unprivileged user namespaces (sysctl kernel.unprivileged_userns_clone=1, "
               "user.max_user_namespaces above 0)";
    return "enable unprivileged user namespaces: " + fixes;
}

std::optional<std::string> missing_session_bus_folder(std::string_view address)
{
    // Each "path=" key of each entry ("unix:path=/run/user/1000/bus"), its value
    // taken as written, up to the next key or entry.
    for (auto at = address.find("path="); at != std::string_view::npos; at = address.find("path=", at + 1)) {
        if (at == 0 || (address[at - 1] != ':' && address[at - 1] != ','))
            continue;
        auto value = address.substr(at + 5);
        value = value.substr(0, value.find_first_of(",;"));
        auto slash = value.rfind('/');
        if (slash == std::string_view::npos || slash == 0)
            continue;
        std::string folder(value.substr(0, slash));
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            return folder;
    }
    return std::nullopt;
}

base::Result<> probe_web_sandbox(SandboxPrograms const& programs, std::filesystem::path const& proc_sys)
{
    if (!is_executable(programs.bwrap))
        return base::fail(std::string(cannot_start) + programs.bwrap.string() + " is missing; install bubblewrap");
    if (!is_executable(programs.dbus_proxy))
        return base::fail(
            std::string(cannot_start) + programs.dbus_proxy.string() + " is missing; install xdg-dbus-proxy");
    if (char const* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        if (auto folder = missing_session_bus_folder(bus))
            return base::fail(std::string(cannot_start) + "the session bus's folder " + *folder
                + " does not exist (DBUS_SESSION_BUS_ADDRESS); start the app in a desktop session");
    }

    // The namespaces and mounts WebKit asks bubblewrap for; inside, bubblewrap
    // itself is the one program known to be there.
    std::string bwrap = programs.bwrap.string();
    std::vector<char const*> argv { bwrap.c_str(), "--unshare-pid", "--unshare-net", "--unshare-ipc", "--unshare-uts",
        "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--die-with-parent", "--", bwrap.c_str(),
        "--version", nullptr };
    g_autofree char* standard_error = nullptr;
    g_autoptr(GError) error = nullptr;
    gint status = 0;
    bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
        nullptr, nullptr, &standard_error, &status, &error);
    if (ran && g_spawn_check_wait_status(status, &error))
        return {};
    return base::fail(std::string(cannot_start) + "bubblewrap cannot make its namespaces ("
        + failure_reason(standard_error, error) + "); " + user_namespace_fix(proc_sys));
}

SandboxProbe::SandboxProbe(SandboxPrograms programs)
    : programs_(std::move(programs))
{
    try {
        thread_ = std::thread([this] { result_ = probe_web_sandbox(programs_); });
    } catch (std::system_error const&) {
        // No thread to spare: result() probes on the caller's thread instead.
    }
}

SandboxProbe::~SandboxProbe()
{
    if (thread_.joinable())
        thread_.join();
}

base::Result<> const& SandboxProbe::result()
{
    if (thread_.joinable())
        thread_.join();
    if (!result_)
        result_ = probe_web_sandbox(programs_);
    return *result_;
}

base::Result<> enable_web_sandbox(WebKitWebContext* context, SandboxProbe& probe)
{
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // WebKit keeps the sandbox off, whatever it is asked, while this variable
    // is set to anything but "0". Pages are shown only in the sandbox, so the
    // application does not start instead.
    if (!webkit_web_context_get_sandbox_enabled(context)) {
        if (g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"))
            return base::fail(std::string(cannot_start)
                + "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS turns it off; unset it, pages are only shown in the "
                  "sandbox");
        return base::fail(std::string(cannot_start) + "WebKit did not turn it on");
    }
    return probe.result();
}

}
