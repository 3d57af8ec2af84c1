// The path module's folders: resolve_directory answers a base folder (by its
// number, see base_directories) with an optional path joined under it, and
// resolve makes an absolute path of several. Folders are computed, never
// created.
#include <algorithm>
#include <array>
#include <filesystem>

#include <base/installed_files.h>
#include <base/user_folders.h>

#include "../arguments.h"
#include "commands.h"

namespace shell::commands {

namespace {

namespace fs = std::filesystem;

// Where each base folder is on Linux. The numbers are those pages pass.
struct BaseDirectory {
    int number;
    // Used only to word the error when the folder cannot be found.
    std::string_view name;
    // A plain function pointer, which lets the whole table be constexpr. Each function takes the
    // app, even where it has no use for it, so that the rows share one type.
    base::Result<fs::path> (*folder)(AppHandle const&);
};

// The kind is a template parameter and not an argument, so each kind gets a function of its own
// whose address fits BaseDirectory::folder.
template<UserFolder Kind>
base::Result<fs::path> user_folder(AppHandle const& app)
{
    return app.user_folder(Kind);
}

// The functions from here to font ignore the app and answer for the user or the system; the app_
// ones further down ask the app handle.
base::Result<fs::path> cache(AppHandle const&) { return base::user_cache_dir(); }
base::Result<fs::path> config(AppHandle const&) { return base::user_config_dir(); }
base::Result<fs::path> data(AppHandle const&) { return base::user_data_dir(); }
base::Result<fs::path> runtime(AppHandle const&) { return base::user_runtime_dir(); }
base::Result<fs::path> home(AppHandle const&) { return base::user_home_dir(); }
base::Result<fs::path> temp(AppHandle const&) { return base::temp_dir(); }
// What fontconfig reads for the user's own fonts.
base::Result<fs::path> font(AppHandle const&) { return TRY(base::user_data_dir()) / "fonts"; }
base::Result<fs::path> app_config(AppHandle const& app) { return app.config_dir(); }
base::Result<fs::path> app_data(AppHandle const& app) { return app.data_dir(); }
base::Result<fs::path> app_cache(AppHandle const& app) { return app.cache_dir(); }
// Logs have no folder of their own from the app handle; they go under its data folder.
base::Result<fs::path> app_log(AppHandle const& app) { return TRY(app.data_dir()) / "logs"; }

// Shared by executable and resource, so both report a failed lookup in the same words.
base::Result<fs::path> executable_path()
{
    auto executable = base::running_executable();
    if (!executable)
        return base::fail("cannot find the executable: " + executable.error().message());
    return std::move(*executable);
}

// Answers the folder that holds the program, not the program file itself.
base::Result<fs::path> executable(AppHandle const&) { return TRY(executable_path()).parent_path(); }

// The data the installed copy carries: share/ beside the executable in a
// release folder, <prefix>/share for an executable in <prefix>/bin.
base::Result<fs::path> resource(AppHandle const&)
{
    auto executable = TRY(executable_path());
    // For /usr/bin/app the two candidates are /usr/bin/share and /usr/share. The test accepts
    // folders only, so a plain file named share does not count.
    auto found = base::find_beside_executable(executable, { "share", "../share" }, [](fs::path const& candidate) {
        // With an error code, is_directory answers false for a candidate it cannot examine instead
        // of throwing.
        std::error_code error;
        return fs::is_directory(candidate, error);
    });
    if (found)
        return std::move(*found);
    // The message builds the two candidate paths again by hand, so it has to change along with the
    // list above.
    auto folder = executable.parent_path();
    return base::fail("the installed copy has no data folder: neither " + (folder / "share").string() + " nor "
        + (folder.parent_path() / "share").string() + " exists");
}

// The numbers are a contract with pages: a row may move, but its number must stay. Rows 4 and 5
// share one function, as do 14 and 15, because local data has no separate folder here. The errors
// in directory_argument spell out the range 1 to 23, so a new row means editing them too.
constexpr std::array base_directories {
    BaseDirectory { 1, "Audio", user_folder<UserFolder::Audio> },
    BaseDirectory { 2, "Cache", cache },
    BaseDirectory { 3, "Config", config },
    BaseDirectory { 4, "Data", data },
    BaseDirectory { 5, "LocalData", data },
    BaseDirectory { 6, "Document", user_folder<UserFolder::Document> },
    BaseDirectory { 7, "Download", user_folder<UserFolder::Download> },
    BaseDirectory { 8, "Picture", user_folder<UserFolder::Picture> },
    BaseDirectory { 9, "Public", user_folder<UserFolder::Public> },
    BaseDirectory { 10, "Video", user_folder<UserFolder::Video> },
    BaseDirectory { 11, "Resource", resource },
    BaseDirectory { 12, "Temp", temp },
    BaseDirectory { 13, "AppConfig", app_config },
    BaseDirectory { 14, "AppData", app_data },
    BaseDirectory { 15, "AppLocalData", app_data },
    BaseDirectory { 16, "AppCache", app_cache },
    BaseDirectory { 17, "AppLog", app_log },
    BaseDirectory { 18, "Desktop", user_folder<UserFolder::Desktop> },
    BaseDirectory { 19, "Executable", executable },
    BaseDirectory { 20, "Font", font },
    BaseDirectory { 21, "Home", home },
    BaseDirectory { 22, "Runtime", runtime },
    BaseDirectory { 23, "Template", user_folder<UserFolder::Template> },
};

base::Result<BaseDirectory> directory_argument(json const& args)
{
    auto found = args.find("directory");
    if (found == args.end() || found->is_null())
        return base::fail("missing argument `directory`");
    // True for signed and unsigned integers alike; a number written as 3.0 is a float and is
    // refused.
    if (!found->is_number_integer())
        return base::fail("argument `directory` must be a whole number from 1 to 23");
    // Unsigned numbers past 2^63 would wrap; they name no folder either.
    auto number = found->is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(found->get<std::uint64_t>(), 1000))
                                              : found->get<std::int64_t>();
    // An unsigned number of 1000 or more arrives here as 1000, while 0 and negative numbers arrive
    // unchanged. The table has none of them, so they all end in the error below; a row numbered
    // 1000 would break that.
    auto directory =
        std::ranges::find(base_directories, number, [](BaseDirectory const& d) { return std::int64_t(d.number); });
    if (directory == base_directories.end())
        return base::fail("invalid argument `directory`: it names no base folder (they are 1 to 23)");
    return *directory;
}

base::Result<json> resolve_directory(AppHandle const& app, Invocation& invocation)
{
    auto directory = TRY(directory_argument(invocation.args));
    auto path = TRY(optional_text_argument(invocation.args, "path"));
    // Not unwrapped with TRY, so that the error can say which base folder failed.
    auto folder = directory.folder(app);
    if (!folder)
        return base::fail("cannot resolve the " + std::string(directory.name) + " folder: " + folder.error().message);
    // An empty path counts as none. Joining it would add a trailing slash: "/a" / "" is "/a/".
    if (!path || path->empty())
        return json(folder->lexically_normal().string());
    // Joining an absolute path would discard the base folder altogether, so it is refused instead.
    if (fs::path(*path).is_absolute())
        return base::fail("invalid argument `path`: it must be relative to the folder, not absolute");
    return json((*folder / *path).lexically_normal().string());
}

// Like a shell's cd through each part in turn, from the folder the app was
// started in: an absolute part starts over. The answer is always absolute.
base::Result<json> resolve(AppHandle const&, Invocation& invocation)
{
    auto parts = TRY(text_list_argument(invocation.args, "paths"));
    std::error_code error;
    auto resolved = fs::current_path(error);
    // The current folder can be unavailable, for instance when it has been deleted. Starting from
    // the root keeps the answer absolute even then.
    if (error)
        resolved = "/";
    for (auto const& part : parts)
        resolved /= part;
    // From /home/u, the parts "a" and "../b" give /home/u/b, and "a", "/etc", "x" give /etc/x.
    return json(resolved.lexically_normal().string());
}

constexpr Command commands[] = {
    { "path", "resolve_directory", resolve_directory },
    { "path", "resolve", resolve },
};

}

std::span<Command const> path_directory_commands() { return commands; }

}
