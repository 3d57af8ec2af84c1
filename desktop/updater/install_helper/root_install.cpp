#include "root_install.h"

#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <base/file_descriptor.h>
#include <base/ignore_status.h>
#include <base/result.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <updater/app_folder.h>
#include <updater/extract.h>
#include <updater/minisign.h>
#include <updater/platform_profile.h>
#include <updater/semver.h>
#include <updater/signed_version.h>
#include <updater/size_caps.h>

#include "folder_at.h"

namespace updater {

namespace {

// A .minisig file is a few hundred bytes; its trusted comment is one line.
constexpr std::size_t signature_size_cap = 64 * 1024;
// The marker is one short line.
constexpr std::size_t marker_size_cap = 4 * 1024;
// Group and others may read and enter what is installed, never write it.
constexpr unsigned installed_permission_mask = 0755;

std::unexpected<UpdateError> refuse(std::string text) { return update_error(UpdateError::Kind::Io, std::move(text)); }

std::unexpected<UpdateError> system_failure(std::string_view what, std::filesystem::path const& path)
{
    return refuse(std::string(what) + " " + path.native() + ": " + std::strerror(errno));
}

bool is_plain_absolute(std::filesystem::path const& path)
{
    return path.is_absolute() && path.lexically_normal() == path && path.native().find("//") == std::string::npos;
}

// The package or its signature, read once into this process's memory, which
// nobody else may change: a regular file, not a link, within `cap` bytes.
UpdateResult<std::string> read_private_copy(std::filesystem::path const& path, std::size_t cap)
{
    // O_NONBLOCK: a FIFO put in the file's place must not hold the installer.
    base::FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return system_failure("cannot open", path);
    struct stat status {};
    if (fstat(file.get(), &status) != 0)
        return system_failure("cannot read", path);
    if (!S_ISREG(status.st_mode))
        return refuse(path.native() + " is not a regular file");
    auto text = base::read_to_end(file.get(), cap, static_cast<std::size_t>(status.st_size));
    if (!text && text.error() == std::errc::file_too_large)
        return refuse(path.native() + " is larger than the " + std::to_string(cap) + " bytes this build accepts");
    if (!text)
        return refuse("cannot read " + path.native() + ": " + text.error().message());
    return std::move(*text);
}

// The application folder's parent, held open, and the folder's name in it.
struct InstallFolder {
    base::FileDescriptor parent;
    std::string name;
    std::filesystem::path path;  // for messages
};

UpdateResult<InstallFolder> open_install_folder(std::filesystem::path const& location)
{
    InstallFolder folder { base::FileDescriptor(open(location.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        location.filename().native(), location };
    if (!folder.parent.valid())
        return system_failure("cannot open", location.parent_path());
    return folder;
}

// The folder is an application folder: a folder, not a link, holding the
// marker file, itself no link. Answers the version the marker names, if any.
UpdateResult<std::optional<std::string>> check_marker(InstallFolder const& folder)
{
    auto const refuse_folder = [&](std::string_view why) {
        return refuse("Refusing to replace " + folder.path.native() + ": " + std::string(why)
            + "; an update only ever replaces the application's own folder");
    };
    auto const application = open_folder_at(folder.parent.get(), folder.name);
    if (!application.valid())
        return refuse_folder("it is not a folder");
    base::FileDescriptor marker(openat(application.get(), std::string(app_folder_marker).c_str(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!marker.valid() || fstat(marker.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return refuse_folder("it does not hold the application's marker file " + std::string(app_folder_marker));
    auto const text = base::read_to_end(marker.get(), marker_size_cap);
    return text ? marker_version(*text) : std::nullopt;
}

// The package is the version its signature names, and not older than the
// folder's: with the prompt's authorisation kept for a while, any program of
// the session could otherwise put back an older signed release.
UpdateResult<> check_not_older(std::string_view trusted_comment, std::optional<std::string> const& installed,
    InstallFolder const& folder)
{
    auto const signed_text = TRY(signed_version(trusted_comment));
    if (!signed_text)
        return refuse("the package's signature names no version");
    auto const offered = parse_semantic_version(*signed_text);
    if (!offered)
        return refuse("the package's signature names version " + *signed_text + ", which is not a version");
    auto const current = installed ? parse_semantic_version(*installed) : std::unexpected(std::string());
    if (current && *offered < *current)
        return refuse("refusing to put version " + *signed_text + " in place of the newer version " + *installed + " in "
            + folder.path.native());
    return {};
}

// Waits for any other root installation beside the folder. A lock on the
// parent folder itself: no file to create, and none that the application's
// own lock file (which it holds while this runs) could be.
UpdateResult<> lock_parent(InstallFolder const& folder)
{
    while (flock(folder.parent.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return system_failure("cannot lock", folder.path.parent_path());
    }
    return {};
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
    if (renameat2(folder.parent.get(), staging.name().c_str(), folder.parent.get(), folder.name.c_str(), RENAME_EXCHANGE) != 0)
        return system_failure("cannot swap the new folder with", folder.path);
    return {};
}

}

UpdateResult<RootInstallRequest> parse_root_install_arguments(std::span<char const* const> arguments)
{
    if (arguments.size() != 3)
        return refuse("usage: " + std::string(install_helper_name) + " PACKAGE SIGNATURE FOLDER");
    RootInstallRequest request { arguments[0], arguments[1], arguments[2] };
    for (auto const* path : { &request.package, &request.signature, &request.install_location }) {
        if (!is_plain_absolute(*path))
            return refuse(path->native() + " is not an absolute path without \".\" or \"..\"");
    }
    auto const name = request.install_location.filename();
    if (name.empty() || name == "." || name == "..")
        return refuse(request.install_location.native() + " does not name a folder");
    return request;
}

UpdateResult<> check_own_location(std::filesystem::path const& executable)
{
    for (auto const& path : { executable, executable.parent_path() }) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0)
            return system_failure("cannot check", path);
        if (status.st_uid != 0)
            return refuse("refusing to run: " + path.native() + " is not owned by root");
        if (status.st_mode & (S_IWGRP | S_IWOTH))
            return refuse("refusing to run: " + path.native() + " may be changed by others than root");
    }
    return {};
}

UpdateResult<> install_as_root(RootInstallRequest const& request, std::string_view pubkey)
{
    if (geteuid() != 0)
        return refuse("refusing to run: this program only works as root (through pkexec)");
    // Nothing is read, made or removed beside a folder that is not the
    // application's own.
    auto const folder = TRY(open_install_folder(request.install_location));
    auto const installed = TRY(check_marker(folder));

    auto const package = TRY(read_private_copy(request.package, package_size_cap));
    auto const signature = TRY(read_private_copy(request.signature, signature_size_cap));
    auto const trusted_comment = TRY(verify_package_signature_file(package, signature, pubkey));
    TRY(check_not_older(trusted_comment, installed, folder));

    TRY(lock_parent(folder));
    remove_leftovers(folder);
    auto const staging = TRY(make_staging_folder(folder));
    TRY(unpack_into(staging, package));
    TRY(swap_in(folder, staging));
    // The staging descriptor now holds the new folder: a fresh modification
    // time tells the desktop that the application changed. The old folder,
    // now under the staging name, goes with the staging folder.
    base::ignore_status(futimens(staging.descriptor(), nullptr), "the new time only tells the desktop the application changed");
    return {};
}

}
