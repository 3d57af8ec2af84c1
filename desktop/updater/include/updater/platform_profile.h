// What the updater needs to know about the platform it runs on: names used in
// release manifests, where the installed application lives, and how to replace
// it with an administrator's consent. Pure functions, so the macOS values can be
// checked on any build.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <updater/update_error.h>

namespace updater {

struct PlatformProfile {
    std::string_view os_name;       // "darwin", "linux"
    std::string_view arch_name;     // "x86_64", ...
    std::string_view package_kind;  // "app": a gzip tar of the application's folder
};

PlatformProfile macos_profile();
PlatformProfile linux_profile();
// The profile of this build (macOS values on macOS, Linux values elsewhere).
PlatformProfile current_profile();

// The processor architecture of this build, by its manifest name; none for an
// architecture without one.
std::optional<std::string_view> build_arch_name();
UpdateResult<std::string_view> require_build_arch_name();

// Manifest platform keys to try, in order: "<os>-<arch>-<kind>" then "<os>-<arch>".
std::vector<std::string> platform_candidates(PlatformProfile const&);

// The installed application folder for an executable path: its parent folder,
// or, inside "X.app/Contents/MacOS", the "X.app" folder two levels further up.
UpdateResult<std::filesystem::path> locate_install_location(std::filesystem::path const& executable);

// A Linux application folder carries this file, written by the release step; the
// installer only ever replaces a folder that has it.
inline constexpr std::string_view app_folder_marker = ".tandrel-app";

// Fails with a clear message unless `location` is an application folder that may
// be replaced as a whole (on Linux: a folder holding the marker file).
UpdateResult<> check_replaceable_location(std::filesystem::path const& location);

// One shell word: the text in single quotes, each single quote written '\''.
std::string shell_single_quote(std::string_view);

// The shell command of the privileged move: remove the installed folder, then,
// only if that worked, move the staged one into its place.
std::string privileged_move_command(
    std::filesystem::path const& install_location, std::filesystem::path const& staging);

// macOS: `do shell script "<command>" with administrator privileges`, with the
// command written as an AppleScript string literal.
std::string applescript_admin_statement(std::string_view shell_command);

// Linux: the root installer, a program of ours shipped with the application,
// replaces a folder the user may not replace. pkexec runs it as root after the
// desktop's authentication prompt; the polkit action
// com.tandrel.desktop.install-update names its path.
inline constexpr std::string_view pkexec_program = "/usr/bin/pkexec";
inline constexpr std::string_view install_helper_name = "tandrel-desktop-install";

// The root installer of an application folder, <folder>/libexec/tandrel-desktop-install:
// it replaces that folder and no other.
std::filesystem::path install_helper_for(std::filesystem::path const& install_location);

// The application folder a root installer at `executable` belongs to (the
// folder above its libexec/); none when it lies anywhere else.
std::optional<std::filesystem::path> install_location_of_helper(std::filesystem::path const& executable);

// The running executable, links resolved.
UpdateResult<std::filesystem::path> running_executable();

// pkexec, then the root installer with the folder it replaces and the
// package's signature text (the manifest's form, base64 of the .minisig
// file). The package itself is the installer's standard input.
std::vector<std::string> pkexec_arguments(std::filesystem::path const& install_helper,
    std::filesystem::path const& install_location, std::string_view signature);

}
