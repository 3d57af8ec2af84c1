// Unpacking with libarchive: gzip, then tar, streamed from the package in memory.

#include <updater/extract.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include <base/result.h>

namespace updater {

namespace {

struct ReaderDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using ArchiveReader = std::unique_ptr<archive, ReaderDeleter>;
using ArchiveWriter = std::unique_ptr<archive, WriterDeleter>;

std::unexpected<UpdateError> package_error(std::string text) { return update_error(std::move(text)); }

std::unexpected<UpdateError> archive_failure(archive* handle, std::string_view fallback)
{
    char const* message = archive_error_string(handle);
    return package_error(message && *message ? message : std::string(fallback));
}

std::unexpected<UpdateError> refuse_entry(std::string_view name, std::string_view why)
{
    return package_error("Refusing the package: its entry \"" + std::string(name) + "\" " + std::string(why));
}

// The path's components as the archive gives them: empty ones and inner "."
// ones vanish, a leading "." counts as a component of its own.
std::vector<std::string_view> path_components(std::string_view path)
{
    std::vector<std::string_view> components;
    bool first = true;
    while (!path.empty()) {
        auto const end = path.find('/');
        auto const component = path.substr(0, end);
        if (!component.empty() && (component != "." || first))
            components.push_back(component);
        if (!component.empty())
            first = false;
        if (end == std::string_view::npos)
            break;
        path.remove_prefix(end + 1);
    }
    return components;
}

// Where entries are written (`staging`, perhaps relative) and the same folder
// with its links resolved, which the containment checks compare against.
struct Destination {
    std::filesystem::path staging;
    std::filesystem::path resolved;
    unsigned permission_mask = 0777;
};

struct StagedPath {
    std::filesystem::path path;
    std::size_t depth = 0;  // components below the staging folder
};

// Where an archive path lands: its first component dropped, the rest joined onto
// the staging folder.
UpdateResult<StagedPath> staged_path(std::string_view name, std::filesystem::path const& staging)
{
    if (name.starts_with('/'))
        return refuse_entry(name, "has an absolute path");
    auto const components = path_components(name);
    StagedPath staged { staging, 0 };
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i] == "..")
            return refuse_entry(name, "leads out of the package with \"..\"");
        if (i == 0)
            continue;
        staged.path /= std::string(components[i]);
        ++staged.depth;
    }
    return staged;
}

bool is_inside(std::filesystem::path const& path, std::filesystem::path const& folder)
{
    auto const& text = path.native();
    auto const& prefix = folder.native();
    return text == prefix || (text.starts_with(prefix) && text.size() > prefix.size() && text[prefix.size()] == '/');
}

// Where the path leads once the links already unpacked are followed.
bool resolves_inside(std::filesystem::path const& path, Destination const& destination)
{
    std::error_code error;
    auto const resolved = std::filesystem::weakly_canonical(path, error);
    return !error && is_inside(resolved, destination.resolved);
}

// A symbolic link's target, read from the folder that holds the link, must not
// climb above the staging folder.
bool link_target_stays_inside(std::string_view target, std::size_t link_depth)
{
    if (target.starts_with('/') || target.empty())
        return false;
    // The link itself sits at link_depth; its folder one level up.
    std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(link_depth) - 1;
    for (auto component : path_components(target)) {
        if (component == ".")
            continue;
        depth += component == ".." ? -1 : 1;
        if (depth < 0)
            return false;
    }
    return true;
}

// After unpacking, every link must still resolve inside the staging folder: a
// link can lead out through another link that a lexical check cannot see.
UpdateResult<> check_links_inside(Destination const& destination)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(destination.staging, error);
    if (error)
        return package_error(error.message());
    for (auto const& entry : walk) {
        if (!entry.is_symlink(error))
            continue;
        if (!resolves_inside(entry.path(), destination))
            return refuse_entry(entry.path().lexically_relative(destination.staging).native(),
                "is a link that leads out of the package");
    }
    return {};
}

UpdateResult<> copy_entry_data(archive* reader, archive* writer)
{
    while (true) {
        void const* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int const status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return {};
        if (status < ARCHIVE_WARN)
            return archive_failure(reader, "The package could not be read");
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
            return archive_failure(writer, "The package could not be written to disk");
    }
}

UpdateResult<> unpack_entry(archive* reader, archive* writer, archive_entry* entry, Destination const& destination)
{
    std::string const name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto const staged = TRY(staged_path(name, destination.staging));

    auto const type = archive_entry_filetype(entry);
    char const* hardlink = archive_entry_hardlink(entry);
    if (hardlink) {
        auto const target = staged_path(hardlink, destination.staging);
        if (!target || target->depth == 0 || !resolves_inside(target->path, destination))
            return refuse_entry(name, "is a hard link that leads out of the package");
        archive_entry_set_hardlink(entry, target->path.c_str());
    } else if (type == AE_IFLNK) {
        char const* target = archive_entry_symlink(entry);
        if (!target || !link_target_stays_inside(target, staged.depth))
            return refuse_entry(name, "is a symbolic link that leads out of the package");
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        return refuse_entry(name, "is neither a file, a folder nor a link");
    }
    if (staged.depth == 0 && type != AE_IFDIR)
        return refuse_entry(name, "is not inside the package's top-level folder");

    archive_entry_set_pathname(entry, staged.path.c_str());
    // No set-user-id, set-group-id or sticky bits from a package.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777 & destination.permission_mask);

    if (archive_write_header(writer, entry) < ARCHIVE_WARN)
        return archive_failure(writer, "The package could not be written to disk");
    if (archive_entry_size(entry) > 0)
        TRY(copy_entry_data(reader, writer));
    if (archive_write_finish_entry(writer) < ARCHIVE_WARN)
        return archive_failure(writer, "The package could not be written to disk");
    return {};
}

}

UpdateResult<> unpack_package(
    std::span<char const> package, std::filesystem::path const& staging, unsigned permission_mask)
{
    // https://www.rfc-editor.org/rfc/rfc1952#section-2.3.1: ID1 ID2.
    if (package.size() < 2 || static_cast<unsigned char>(package[0]) != 0x1f
        || static_cast<unsigned char>(package[1]) != 0x8b)
        return package_error("The package is not gzip-compressed");

    ArchiveReader reader(archive_read_new());
    ArchiveWriter writer(archive_write_disk_new());
    if (!reader || !writer)
        return package_error("The archive reader could not be created");
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // The destination paths may be absolute (inside the staging folder), so the
    // absolute-path guard is ours (staged_path) rather than libarchive's.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
            | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    std::error_code error;
    Destination const destination { staging, std::filesystem::canonical(staging, error), permission_mask };
    if (error)
        return package_error(error.message());
    if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
        return archive_failure(reader.get(), "The package could not be read");

    while (true) {
        archive_entry* entry = nullptr;
        int const status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return archive_failure(reader.get(), "The package could not be read");
        TRY(unpack_entry(reader.get(), writer.get(), entry, destination));
    }
    // Folder permissions and times are applied when the writer closes.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archive_failure(writer.get(), "The package could not be written to disk");
    return check_links_inside(destination);
}

}
