#include "root_install.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <base/file_descriptor.h>
#include <base/ignore_status.h>
#include <base/result.h>
#include <updater/app_folder.h>
#include <updater/extract.h>
#include <updater/folder_at.h>
#include <updater/minisign.h>
#include <updater/platform_profile.h>
#include <updater/root_only.h>
#include <updater/semver.h>
#include <updater/signed_version.h>
#include <updater/size_caps.h>

namespace updater {

namespace {

// A .minisig file is a few hundred bytes; its trusted comment is one line.
constexpr std::size_t signature_size_cap = 64 * 1024;
// Group and others may read and enter what is installed, never write it.
constexpr unsigned installed_permission_mask = 0755;

std::unexpected<UpdateError> refuse(std::string text) { return update_error(std::move(text)); }

std::unexpected<UpdateError> system_failure(std::string_view what, std::filesystem::path const& path)
{
    return refuse(std::string(what) + " " + path.native() + ": " + std::strerror(errno));
}

bool is_plain_absolute(std::filesystem::path const& path)
{
    return path.is_absolute() && path.lexically_normal() == path && path.native().find("//") == std::string::npos;
}

// The package, from standard input: a regular file that the caller opened
// with its own rights, read from its start, once, into this process's memory,
// which nobody else may change. A FIFO, a device, a folder or a link is
// refused before anything is read from it.
UpdateResult<std::string> read_package(int input)
{
    auto const too_large = [] {
        return refuse(
            "the package is larger than the " + std::to_string(package_size_cap) + " bytes this build accepts");
    };
    struct stat status {};
    if (fstat(input, &status) != 0 || !S_ISREG(status.st_mode))
        return refuse("standard input is not a regular file; give the package as `< PACKAGE`");
    if (static_cast<std::uint64_t>(status.st_size) > package_size_cap)
        return too_large();
    if (lseek(input, 0, SEEK_SET) != 0)
        return refuse(std::string("cannot read the package from standard input: ") + std::strerror(errno));
    auto package = base::read_to_end(input, package_size_cap, static_cast<std::size_t>(status.st_size));
    if (!package && package.error() == std::errc::file_too_large)
        return too_large();
    if (!package)
        return refuse("cannot read the package from standard input: " + package.error().message());
    return std::move(*package);
}

// The application folder's parent, held open, and the folder's name in it.
struct InstallFolder {
    base::FileDescriptor parent;
    std::string name;
    std::filesystem::path path;  // for messages
};

std::unexpected<UpdateError> refuse_folder(std::filesystem::path const& folder, UpdateError const& reason)
{
    return refuse("Refusing to replace " + folder.native() + ": " + reason.text
        + "; the root installer only replaces its own folder, and only while nobody but root may change it");
}

// Before anything is read or made: the folder, each folder above it and its
// marker are root's alone, and the marker names a version.
UpdateResult<InstallFolder> open_install_folder(std::filesystem::path const& location)
{
    auto opened = open_root_only_folder(location);
    if (!opened)
        return refuse_folder(location, opened.error());
    if (auto version = root_only_marker_version(opened->folder.get(), location); !version)
        return refuse_folder(location, version.error());
    // Listing the leftovers beside the folder needs a descriptor that reads.
    InstallFolder folder { base::FileDescriptor(openat(opened->parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        location.filename().native(), location };
    if (!folder.parent.valid())
        return system_failure("cannot open", location.parent_path());
    return folder;
}

// What the folder holds now: another installation may have swapped it since
// it was first checked, so it is opened and checked again by its name.
UpdateResult<std::string> installed_version_now(InstallFolder const& folder)
{
    auto const application = open_folder_at(folder.parent.get(), folder.name);
    struct stat status {};
    if (!application.valid() || fstat(application.get(), &status) != 0)
        return refuse_folder(folder.path, UpdateError { .text = "it is not a folder" });
    if (auto const reason = not_root_only(status, folder.path))
        return refuse_folder(folder.path, UpdateError { .text = *reason });
    auto version = root_only_marker_version(application.get(), folder.path);
    if (!version)
        return refuse_folder(folder.path, version.error());
    return std::move(*version);
}

// The version the package's signature names.
UpdateResult<std::string> signed_release(std::string_view trusted_comment)
{
    auto const signed_text = TRY(signed_version(trusted_comment));
    if (!signed_text)
        return refuse("the package's signature names no version");
    if (!parse_semantic_version(*signed_text))
        return refuse("the package's signature names version " + *signed_text + ", which is not a version");
    return *signed_text;
}

// Not older than what the folder holds: with the prompt's authorisation kept
// for a while, any program of the session could otherwise put back an older
// signed release.
UpdateResult<> check_not_older(std::string const& offered, std::string const& installed, InstallFolder const& folder)
{
    auto const offered_version = parse_semantic_version(offered);
    auto const installed_version = parse_semantic_version(installed);
    if (offered_version && installed_version && *offered_version < *installed_version)
        return refuse("refusing to put version " + offered + " in place of the newer version " + installed + " in "
            + folder.path.native());
    return {};
}

// Waits for any other root installation of the folder. The lock file lies
// beside it, in a folder only root may change, with mode 0600: nobody but
// root can open it, so nobody else can hold the lock and stall installations.
UpdateResult<base::FileDescriptor> lock_beside(InstallFolder const& folder)
{
    auto const name = root_lock_name_for(folder.path);
    auto const path = folder.path.parent_path() / name;
    base::FileDescriptor lock(
        openat(folder.parent.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!lock.valid())
        return system_failure("cannot open the installation lock", path);
    struct stat status {};
    if (fstat(lock.get(), &status) != 0)
        return system_failure("cannot check the installation lock", path);
    if (!S_ISREG(status.st_mode) || status.st_uid != 0 || (status.st_mode & 077) != 0)
        return refuse("refusing the installation lock " + path.native() + ": others than root may open it");
    while (flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return system_failure("cannot lock", path);
    }
    return lock;
}

// Staging folders an interrupted earlier installation left beside the folder.
void remove_leftovers(InstallFolder const& folder)
{
    for (auto const& prefix : { staging_prefix_for(folder.path), backup_prefix_for(folder.path) }) {
        for (auto const& name : names_starting_with(folder.parent.get(), prefix))
            remove_tree_at(folder.parent.get(), name);
    }
}

std::string random_suffix()
{
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    base::ignore_status(getrandom(bytes, sizeof bytes, 0),
        "without random bytes every suffix is the same, so each mkdirat after the first clashes and the install fails");
    std::string suffix;
    for (unsigned char byte : bytes)
        suffix += alphabet[byte % alphabet.size()];
    return suffix;
}

// A root-owned folder beside the application folder, made and opened here;
// whatever bears its name is removed when the installation ends.
class StagingFolder {
public:
    StagingFolder(int parent, std::string name, base::FileDescriptor folder)
        : parent_(parent)
        , name_(std::move(name))
        , folder_(std::move(folder))
    {
    }
    StagingFolder(StagingFolder&& other) noexcept
        : parent_(other.parent_)
        , name_(std::exchange(other.name_, {}))
        , folder_(std::move(other.folder_))
    {
    }
    StagingFolder& operator=(StagingFolder&&) = delete;
    ~StagingFolder()
    {
        if (!name_.empty())
            remove_tree_at(parent_, name_);
    }

    std::string const& name() const { return name_; }
    int descriptor() const { return folder_.get(); }

private:
    int parent_;
    std::string name_;
    base::FileDescriptor folder_;
};

UpdateResult<StagingFolder> make_staging_folder(InstallFolder const& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = staging_prefix_for(folder.path) + random_suffix();
        if (mkdirat(folder.parent.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return system_failure("cannot make a staging folder in", folder.path.parent_path());
        }
        StagingFolder staging(folder.parent.get(), name, open_folder_at(folder.parent.get(), name));
        // Private while it is empty; an archive entry for the top-level folder
        // sets its bits later.
        if (staging.descriptor() < 0 || fchmod(staging.descriptor(), 0755) != 0)
            return system_failure("cannot open", folder.path.parent_path() / name);
        return staging;
    }
    return refuse("cannot find a free staging folder name in " + folder.path.parent_path().native());
}

// Unpacks into the staging folder as the working folder: the paths written
// are relative to it, so a rename of it or of any folder above it cannot
// send a write elsewhere.
UpdateResult<> unpack_into(StagingFolder const& staging, std::span<char const> package)
{
    if (fchdir(staging.descriptor()) != 0)
        return refuse(std::string("cannot enter the staging folder: ") + std::strerror(errno));
    auto unpacked = unpack_package(package, ".", installed_permission_mask);
    base::ignore_status(chdir("/"), "only lets go of the staging folder, which is removed by descriptor either way");
    return unpacked;
}

// Exchanges the two names at once, so the application folder is never missing.
UpdateResult<> swap_in(InstallFolder const& folder, StagingFolder const& staging)
{
    if (renameat2(
            folder.parent.get(), staging.name().c_str(), folder.parent.get(), folder.name.c_str(), RENAME_EXCHANGE)
        != 0)
        return system_failure("cannot swap the new folder with", folder.path);
    return {};
}

}

UpdateResult<RootInstallRequest> parse_root_install_arguments(std::span<char const* const> arguments)
{
    if (arguments.size() != 2)
        return refuse("usage: " + std::string(install_helper_name) + " FOLDER SIGNATURE < PACKAGE");
    RootInstallRequest request { arguments[0], arguments[1] };
    if (!is_plain_absolute(request.install_location))
        return refuse(request.install_location.native() + " is not an absolute path without \".\" or \"..\"");
    auto const name = request.install_location.filename();
    if (name.empty() || name == "." || name == "..")
        return refuse(request.install_location.native() + " does not name a folder");
    if (request.signature.empty() || request.signature.size() > signature_size_cap)
        return refuse("the signature is empty or longer than " + std::to_string(signature_size_cap) + " characters");
    return request;
}

UpdateResult<std::filesystem::path> own_install_location(std::filesystem::path const& executable)
{
    for (auto const& path : { executable, executable.parent_path() }) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0)
            return system_failure("cannot check", path);
        if (auto const reason = not_root_only(status, path))
            return refuse("refusing to run: " + *reason);
    }
    auto location = install_location_of_helper(executable);
    if (!location)
        return refuse("refusing to run: " + executable.native() + " does not lie in an application folder's libexec/");
    return std::move(*location);
}

UpdateResult<> install_as_root(RootInstallRequest const& request, std::filesystem::path const& own_location,
    int package_input, std::string_view pubkey)
{
    if (geteuid() != 0)
        return refuse("refusing to run: this program only works as root (through pkexec)");
    if (request.install_location != own_location)
        return refuse("Refusing to replace " + request.install_location.native()
            + ": this installer only replaces its own folder, " + own_location.native());
    // Nothing is read, made or removed beside a folder that is not root's alone.
    auto const folder = TRY(open_install_folder(own_location));

    auto const package = TRY(read_package(package_input));
    auto const trusted_comment = TRY(verify_package_signature(package, request.signature, pubkey));
    auto const offered = TRY(signed_release(trusted_comment));

    auto const lock = TRY(lock_beside(folder));
    TRY(check_not_older(offered, TRY(installed_version_now(folder)), folder));
    remove_leftovers(folder);
    auto const staging = TRY(make_staging_folder(folder));
    TRY(unpack_into(staging, package));
    TRY(swap_in(folder, staging));
    // The staging descriptor now holds the new folder: a fresh modification
    // time tells the desktop that the application changed. The old folder,
    // now under the staging name, goes with the staging folder.
    base::ignore_status(
        futimens(staging.descriptor(), nullptr), "the new time only tells the desktop the application changed");
    return {};
}

}
