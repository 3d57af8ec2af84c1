// The path module: path helpers for pages, on the text of the paths alone.
#include <filesystem>

#include "../arguments.h"
#include "commands.h"

namespace shell::commands {

namespace {

// Answers questions about path text through std::filesystem::path, never looking at the disk. Each
// handler reads its arguments and returns a JSON string, or a boolean for is_absolute; the table
// at the end gives them their command names. Normalizing is lexical, so "a/./b/../c" becomes "a/c"
// whether or not b is a link.
base::Result<json> path_normalize(AppHandle const&, Invocation& invocation)
{
    auto path = TRY(text_argument(invocation.args, "path"));
    return json(std::filesystem::path(path).lexically_normal().string());
}

base::Result<json> path_join(AppHandle const&, Invocation& invocation)
{
    std::filesystem::path joined;
    // An absolute part replaces what came before it: "a" then "/b" gives "/b".
    for (auto const& part : TRY(text_list_argument(invocation.args, "paths")))
        joined /= part;
    return json(joined.lexically_normal().string());
}

base::Result<json> path_dirname(AppHandle const&, Invocation& invocation)
{
    auto path = std::filesystem::path(TRY(text_argument(invocation.args, "path")));
    // "/" has nothing below its root and fails here; a bare "file" passes and has an empty parent.
    if (!path.has_relative_path())
        return base::fail("the path has no parent");
    return json(path.parent_path().string());
}

base::Result<json> path_extname(AppHandle const&, Invocation& invocation)
{
    auto path = std::filesystem::path(TRY(text_argument(invocation.args, "path")));
    auto extension = path.extension().string();
    if (extension.empty())
        return base::fail("the path has no extension");
    // Drops the dot: "a.tar.gz" gives "gz". A name like ".profile" has no extension and failed
    // above.
    return json(extension.substr(1));
}

base::Result<json> path_basename(AppHandle const&, Invocation& invocation)
{
    auto path = std::filesystem::path(TRY(text_argument(invocation.args, "path")));
    auto ext = TRY(optional_text_argument(invocation.args, "ext"));
    auto name = path.filename().string();
    if (name.empty())
        return base::fail("the path has no file name");
    // The suffix goes only if something is left: "a.txt" without ".txt" is "a", but ".txt" stays
    // whole.
    if (ext && name.ends_with(*ext) && name.size() > ext->size())
        name.resize(name.size() - ext->size());
    return json(name);
}

base::Result<json> path_is_absolute(AppHandle const&, Invocation& invocation)
{
    return json(std::filesystem::path(TRY(text_argument(invocation.args, "path"))).is_absolute());
}

constexpr Command commands[] = {
    { "path", "normalize", path_normalize },
    { "path", "join", path_join },
    { "path", "dirname", path_dirname },
    { "path", "extname", path_extname },
    { "path", "basename", path_basename },
    { "path", "is_absolute", path_is_absolute },
};

}

std::span<Command const> path_commands() { return commands; }

}
