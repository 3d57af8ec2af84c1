// Keeping a downloaded package between a page's `download` and `install`.
#include <updater/kept_package.h>

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <base/replace_file.h>
#include <updater/app_folder.h>
#include <updater/semver.h>

namespace updater {

namespace {

namespace fs = std::filesystem;

// The three files of one kept package. The version file doubles as the mark that the set is whole:
// it is removed before the others are replaced and written after them.
constexpr std::string_view package_name = "package.tar.gz";
constexpr std::string_view signature_name = "package.tar.gz.minisig";
constexpr std::string_view version_name = "package.version";

std::unexpected<UpdateError> io_failure(std::string what, std::error_code error)
{
    return update_error(what + ": " + error.message());
}

// The folder, only this user's: made with mode 0700, and refused when it is a
// link or belongs to someone else.
UpdateResult<> make_private_folder(fs::path const& folder)
{
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return io_failure("cannot create " + folder.string(), std::error_code(errno, std::generic_category()));
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return io_failure("cannot read " + folder.string(), std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return update_error(folder.string() + " is not a folder of this user's");
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return io_failure(
            "cannot make " + folder.string() + " private", std::error_code(errno, std::generic_category()));
    return {};
}

// A new file beside the target, renamed over it once it is written and on disk.
UpdateResult<> write_file(fs::path const& target, std::span<char const> bytes)
{
    if (auto replaced = base::replace_file(target, std::string_view(bytes.data(), bytes.size()), 0600); !replaced)
        return update_error(std::move(replaced.error().message));
    return {};
}

// The whole file, never through a link, never more than `cap` bytes; none when it is missing.
UpdateResult<std::optional<std::vector<char>>> read_file(fs::path const& path, std::uint64_t cap)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::vector<char>>();
        return io_failure("cannot read " + path.string(), std::error_code(errno, std::generic_category()));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || std::uint64_t(status.st_size) > cap) {
        ::close(fd);
        return update_error(
            "the kept file " + path.string() + " is not a file of at most " + std::to_string(cap) + " bytes");
    }
    std::vector<char> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size())
        return update_error("cannot read " + path.string() + ": it changed while it was read");
    return std::optional(std::move(bytes));
}

std::span<char const> text_bytes(std::string const& text) { return { text.data(), text.size() }; }

}

fs::path kept_package_folder(fs::path const& app_cache_folder) { return app_cache_folder / "updater"; }

// Each step returns at its first failure, and the version file is by then already gone. A save
// that stops halfway therefore reads back as no package, not as a mix of old and new files.
UpdateResult<> keep_package(fs::path const& folder, KeptPackage const& kept)
{
    TRY(make_private_folder(folder));
    // An older package stops being whole before its files are replaced.
    ::unlink((folder / version_name).c_str());
    TRY(write_file(folder / package_name, kept.package));
    TRY(write_file(folder / signature_name, text_bytes(kept.signature)));
    return write_file(folder / version_name, text_bytes(kept.version));
}

UpdateResult<std::optional<KeptPackage>> read_kept_package(fs::path const& folder, std::uint64_t max_package_bytes)
{
    // Versions and signatures are short; 64 KiB leaves room for any.
    constexpr std::uint64_t text_cap = 64 * 1024;
    // Read first because it is written last: without it the other two files are not looked at,
    // whatever they hold.
    auto version = TRY(read_file(folder / version_name, text_cap));
    if (!version)
        return std::optional<KeptPackage>();
    auto signature = TRY(read_file(folder / signature_name, text_cap));
    auto package = TRY(read_file(folder / package_name, max_package_bytes));
    if (!signature || !package)
        return std::optional<KeptPackage>();
    return std::optional(KeptPackage {
        .version = std::string(version->begin(), version->end()),
        .signature = std::string(signature->begin(), signature->end()),
        .package = std::move(*package),
    });
}

// Missing files are no error here, so this may be called on a folder that is empty or partly
// cleared. The version goes first, so an interrupted removal also leaves no package that looks
// whole.
void drop_kept_package(fs::path const& folder)
{
    for (auto name : { version_name, package_name, signature_name })
        ::unlink((folder / name).c_str());
}

UpdateResult<std::string> download_and_keep(
    UpdateRecord const& record, fs::path const& folder, ProgressCallback const& on_progress)
{
    std::uint64_t received = 0;
    auto package = TRY(fetch_package(record,
        [&](std::size_t chunk, std::optional<std::uint64_t> total) {
            received += chunk;
            if (on_progress)
                on_progress(received, total);
        },
        {}));
    TRY(keep_package(folder,
        KeptPackage { .version = record.version, .signature = record.signature, .package = std::move(package) }));
    return record.version;
}

UpdateResult<std::string> install_kept_package(
    fs::path const& folder, UpdateChecker const& checker, MainThreadRunner const& run_on_main_thread)
{
    auto read = read_kept_package(folder, checker.request.limits.max_package_bytes);
    if (!read) {
        // A link, a file too large: not what download left.
        drop_kept_package(folder);
        return std::unexpected(read.error());
    }
    auto& kept = *read;
    if (!kept)
        return update_error("no update has been downloaded; call `download` first");
    // The files may have changed since download checked them.
    if (auto verified = verify_signed_package(kept->package, kept->signature, checker.pubkey, kept->version);
        !verified) {
        drop_kept_package(folder);
        return std::unexpected(verified.error());
    }
    auto version = parse_semantic_version(kept->version);
    if (!version || *version <= checker.current_version) {
        drop_kept_package(folder);
        return update_error("the downloaded update (version " + kept->version
            + ") is not newer than the running version " + checker.current_version.text());
    }
    // The folder may hold a newer version than the one running: the tray's
    // check, or another copy of the application, may have updated it since.
    auto const installed_text = installed_version(checker.install_location);
    auto const installed = installed_text ? parse_semantic_version(*installed_text) : base::fail("");
    if (installed && *version <= *installed) {
        drop_kept_package(folder);
        return update_error("the downloaded update (version " + kept->version + ") is not newer than the version "
            + *installed_text + " that " + checker.install_location.native() + " holds");
    }
    UpdateRecord record;
    record.current_version = checker.current_version.text();
    record.version = kept->version;
    record.signature = kept->signature;
    record.request = checker.request;
    record.pubkey = checker.pubkey;
    record.install_location = checker.install_location;
    TRY(install_verified_package(record, kept->package, run_on_main_thread));
    drop_kept_package(folder);
    return kept->version;
}

}
