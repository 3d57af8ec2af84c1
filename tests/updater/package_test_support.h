// Helpers for the package tests: keys and signatures made by the minisign tool,
// and gzip tar packages built entry by entry (including ones no honest release
// would contain).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

namespace updater::testing {

inline std::string shell_quote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command with its output thrown away; true when it exits with 0.
inline bool run_quietly(std::string const& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::string read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_file(std::filesystem::path const& path, std::string_view content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string encode_base64(std::string_view bytes)
{
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
}

// A key pair made by `minisign -G` without a password.
struct MinisignKeyPair {
    std::filesystem::path public_key_file;
    std::filesystem::path secret_key_file;

    // The configuration's form: base64 of the whole public-key file.
    std::string pubkey_setting() const { return encode_base64(read_file(public_key_file)); }
};

inline std::optional<MinisignKeyPair> generate_minisign_key(
    std::filesystem::path const& folder, std::string const& name)
{
    MinisignKeyPair pair { folder / (name + ".pub"), folder / (name + ".key") };
    if (!run_quietly("minisign -G -W -f -p " + shell_quote(pair.public_key_file.native()) + " -s "
            + shell_quote(pair.secret_key_file.native())))
        return std::nullopt;
    return pair;
}

enum class SignatureAlgorithm { Prehashed, Legacy };

// The manifest's form of a signature: base64 of the whole .minisig file, which
// is left beside the file.
inline std::optional<std::string> sign_with_minisign(MinisignKeyPair const& key, std::filesystem::path const& file,
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed,
    std::string const& trusted_comment = "tandrel test release")
{
    auto const signature_file = file.native() + ".minisig";
    if (!run_quietly(std::string("minisign -S") + (algorithm == SignatureAlgorithm::Legacy ? " -l" : "") + " -s "
            + shell_quote(key.secret_key_file.native()) + " -m " + shell_quote(file.native()) + " -x "
            + shell_quote(signature_file) + " -t " + shell_quote(trusted_comment)))
        return std::nullopt;
    return encode_base64(read_file(signature_file));
}

// A trusted comment as the release step writes it, naming the version.
inline std::string release_comment(std::string const& version)
{
    return "timestamp:1714560000 file:tandrel-desktop-" + version + "-linux-x86_64.tar.gz version:" + version;
}

// The key the test build of the root installer carries (tests/updater/CMakeLists.txt).
inline MinisignKeyPair install_helper_key()
{
    std::filesystem::path const folder = TANDREL_TEST_INSTALL_HELPER_KEY_DIR;
    return { folder / "publisher.pub", folder / "publisher.key" };
}

struct PackageEntry {
    enum class Type { File, Folder, Symlink, Hardlink };
    std::string path;
    Type type = Type::File;
    std::string content;  // files: their bytes; links: their target
    int mode = 0644;
    long modified = 1'600'000'000;
    long owner = 0;  // user and group id the archive names
};

inline PackageEntry folder_entry(std::string path, int mode = 0755)
{
    return { std::move(path), PackageEntry::Type::Folder, "", mode };
}
inline PackageEntry file_entry(std::string path, std::string content, int mode = 0644)
{
    return { std::move(path), PackageEntry::Type::File, std::move(content), mode };
}
inline PackageEntry symlink_entry(std::string path, std::string target)
{
    return { std::move(path), PackageEntry::Type::Symlink, std::move(target), 0777 };
}
inline PackageEntry hardlink_entry(std::string path, std::string target)
{
    return { std::move(path), PackageEntry::Type::Hardlink, std::move(target), 0644 };
}

enum class ArchiveFormat { Tar, Raw };

// A gzip-compressed pax tar holding exactly these entries, in this order (or,
// as Raw, the first entry's content alone, compressed).
inline std::vector<char> make_package(
    std::vector<PackageEntry> const& entries, ArchiveFormat format = ArchiveFormat::Tar)
{
    std::vector<char> package;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    if (format == ArchiveFormat::Raw)
        archive_write_set_format_raw(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(
        writer, &package, nullptr,
        [](archive*, void* out, void const* data, std::size_t size) -> la_ssize_t {
            auto* bytes = static_cast<char const*>(data);
            static_cast<std::vector<char>*>(out)->insert(
                static_cast<std::vector<char>*>(out)->end(), bytes, bytes + size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (auto const& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, item.mode);
        archive_entry_set_mtime(entry, item.modified, 0);
        archive_entry_set_uid(entry, item.owner);
        archive_entry_set_gid(entry, item.owner);
        switch (item.type) {
        case PackageEntry::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
            break;
        case PackageEntry::Type::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case PackageEntry::Type::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.c_str());
            break;
        case PackageEntry::Type::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.content.c_str());
            break;
        }
        archive_write_header(writer, entry);
        if (item.type == PackageEntry::Type::File)
            archive_write_data(writer, item.content.data(), item.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return package;
}

}
