// Platform names, the install location and the privileged move.

#include <updater/platform_profile.h>

#include <system_error>

#include <base/installed_files.h>

namespace updater {

PlatformProfile macos_profile() { return { "darwin", "x86_64", "app" }; }

PlatformProfile linux_profile() { return { "linux", "x86_64", "app" }; }

// The architecture in the two profiles above is a default, replaced here by the one the build
// targets. On an architecture build_arch_name does not know, x86_64 stays; require_build_arch_name
// reports an error instead.
PlatformProfile current_profile()
{
    auto profile =
#if defined(__APPLE__)
        macos_profile();
#else
        linux_profile();
#endif
    if (auto arch = build_arch_name())
        profile.arch_name = *arch;
    return profile;
}

// Decided at compile time, so it describes the build and not the machine: an x86_64 program
// running under translation still answers x86_64.
std::optional<std::string_view> build_arch_name()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "x86";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "arm";
#else
    return std::nullopt;
#endif
}

UpdateResult<std::string_view> require_build_arch_name()
{
    if (auto arch = build_arch_name())
        return *arch;
    return update_error("Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");
}

// Ordered from specific to general, since select_platform_entry takes the first match. The Linux
// x86_64 profile gives "linux-x86_64-app", then "linux-x86_64".
std::vector<std::string> platform_candidates(PlatformProfile const& profile)
{
    return {
        std::string(profile.os_name) + "-" + std::string(profile.arch_name) + "-" + std::string(profile.package_kind),
        std::string(profile.os_name) + "-" + std::string(profile.arch_name),
    };
}

// Works on the path's text alone: /opt/demo/demo gives /opt/demo. Whether that folder may be
// replaced is left to check_replaceable_location.
UpdateResult<std::filesystem::path> locate_install_location(std::filesystem::path const& executable)
{
    auto const no_location = [] { return update_error("Failed to determine updater package extract path."); };
    auto parent_of = [](std::filesystem::path const& path) -> std::optional<std::filesystem::path> {
        // The root and a bare name have no parent level to go up to.
        if (!path.has_relative_path() || !path.has_parent_path())
            return std::nullopt;
        return path.parent_path();
    };

    auto location = parent_of(executable);
    if (!location)
        return no_location();
    // An executable in X.app/Contents/MacOS belongs to the bundle X.app.
    if (location->native().find("Contents/MacOS") != std::string::npos) {
        // The location is already the MacOS folder, so two steps up reach the bundle:
        // X.app/Contents/MacOS, X.app/Contents, X.app.
        for (int level = 0; level < 2; ++level) {
            location = parent_of(*location);
            if (!location)
                return no_location();
        }
    }
    return *location;
}

UpdateResult<> check_replaceable_location(std::filesystem::path const& location)
{
    auto const refuse = [&](std::string_view why) {
        return update_error("Refusing to replace " + location.native() + ": " + std::string(why)
            + "; an update only ever replaces the application's own folder");
    };
    std::error_code error;
    // With an error code passed, a missing or unreadable path gives false instead of an exception,
    // and so is refused. The marker check below works the same way.
    if (!std::filesystem::is_directory(location, error))
        return refuse("it is not a folder");
    // "/" is a folder but has no relative part, so this catches it before the platform's own test.
    if (location.relative_path().empty())
        return refuse("it is the root folder");
#if defined(__APPLE__)
    if (location.extension() != ".app")
        return refuse("it is not an application bundle");
    return {};
#endif
    if (!std::filesystem::is_regular_file(location / app_folder_marker, error))
        return refuse("it does not hold the application's marker file " + std::string(app_folder_marker));
    return {};
}

// Inside single quotes the shell treats no character as special, so only the quote itself needs
// care: close, add an escaped quote, reopen. The text it's becomes 'it'\''s', and empty text
// becomes '' and remains an argument.
std::string shell_single_quote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// The old folder must go first, because mv would otherwise put the staging folder inside it. The
// && keeps the move from running after a failed removal.
std::string privileged_move_command(std::filesystem::path const& install_location, std::filesystem::path const& staging)
{
    auto const target = shell_single_quote(install_location.native());
    return "rm -rf " + target + " && mv -f " + shell_single_quote(staging.native()) + " " + target;
}

// A second layer of quoting, applied to the finished shell command: AppleScript undoes these
// backslashes before the shell sees the text. The shell's '\'' is therefore written '\\'' in the
// literal.
std::string applescript_admin_statement(std::string_view shell_command)
{
    std::string literal = "\"";
    for (char c : shell_command) {
        if (c == '\\' || c == '"')
            literal += '\\';
        literal += c;
    }
    literal += '"';
    return "do shell script " + literal + " with administrator privileges";
}

std::filesystem::path install_helper_for(std::filesystem::path const& install_location)
{
    return install_location / "libexec" / install_helper_name;
}

// The reverse of install_helper_for, judged by names only without looking at the disk. With the
// helper's name in /opt/demo/libexec the answer is /opt/demo; directly under /libexec there is
// none, as the location would be the root.
std::optional<std::filesystem::path> install_location_of_helper(std::filesystem::path const& executable)
{
    auto const libexec = executable.parent_path();
    auto const location = libexec.parent_path();
    if (executable.filename() != install_helper_name || libexec.filename() != "libexec"
        || location.relative_path().empty())
        return std::nullopt;
    return location;
}

UpdateResult<std::filesystem::path> running_executable()
{
    auto path = base::running_executable();
    if (!path)
        return update_error(path.error().message());
    return std::move(*path);
}

// The program must stay first, because install_with_privileges overwrites element 0 when its
// options name another pkexec. The package is not among the arguments: the helper gets it as
// standard input.
std::vector<std::string> pkexec_arguments(std::filesystem::path const& install_helper,
    std::filesystem::path const& install_location, std::string_view signature)
{
    return { std::string(pkexec_program), install_helper.native(), install_location.native(), std::string(signature) };
}

}
