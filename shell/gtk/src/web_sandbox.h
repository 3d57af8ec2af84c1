// WebKit's sandbox for the web processes: each runs under bubblewrap, in
// namespaces of its own, and reaches the session bus only through
// xdg-dbus-proxy. When either program cannot start, WebKit aborts the whole
// process at the first page; the shell finds out before that, and no page is
// ever shown outside the sandbox.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <webkit2/webkit2.h>

#include <base/result.h>

namespace shell {

// The programs WebKitGTK starts for its sandbox, at the fixed paths it uses.
struct SandboxPrograms {
    std::filesystem::path bwrap = "/usr/bin/bwrap";
    std::filesystem::path dbus_proxy = "/usr/bin/xdg-dbus-proxy";
};

// Whether the sandbox can start here: both programs are there, bubblewrap can
// make the namespaces WebKit asks it for, and the session bus's folder (from
// DBUS_SESSION_BUS_ADDRESS) exists. The error is one line naming the cause and
// the fix. `proc_sys` is where the kernel's settings are read.
base::Result<> probe_web_sandbox(SandboxPrograms const& = {}, std::filesystem::path const& proc_sys = "/proc/sys");

// What to change so that bubblewrap may make user namespaces, from the
// kernel's settings under `proc_sys` ("sysctl -w ...").
std::string user_namespace_fix(std::filesystem::path const& proc_sys);

// WebKit binds the folder of each socket path in the session bus's address
// into the D-Bus proxy's sandbox, and aborts when one does not exist. The first
// such folder of `address`, if any.
std::optional<std::string> missing_session_bus_folder(std::string_view address);

// The probe, run on a thread of its own while the main thread registers the
// application, so that bubblewrap's round trip does not hold up the web
// context. It must be over before WebKit starts any process (the web context
// starts its network process as soon as it is made): a program started while
// another thread starts one would be handed the ends of the other's pipes.
class SandboxProbe {
public:
    explicit SandboxProbe(SandboxPrograms programs = {});
    ~SandboxProbe();
    SandboxProbe(SandboxProbe const&) = delete;
    SandboxProbe& operator=(SandboxProbe const&) = delete;

    // What probe_web_sandbox found; waits for it the first time.
    base::Result<> const& result();

private:
    SandboxPrograms programs_;
    std::optional<base::Result<>> result_;  // the thread's until it is joined
    std::thread thread_;
};

// Turns the sandbox on for the context's web processes, before any starts,
// and takes the probe's result. Fails when the sandbox cannot start, or when
// WebKit keeps it off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS in the environment).
base::Result<> enable_web_sandbox(WebKitWebContext*, SandboxProbe&);

}
