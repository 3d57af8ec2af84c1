// Reading a page call's arguments.
#pragma once

#include <optional>
#include <string>

#include <shell/app.h>

namespace shell {

inline base::Result<std::string> text_argument(nlohmann::json const& args, char const* name)
{
    auto found = args.find(name);
    // Null counts as absent, so {"event": null} fails as missing, while an empty string passes and
    // is left to the caller to judge.
    if (found == args.end() || found->is_null())
        return base::fail(std::string("missing argument `") + name + "`");
    if (!found->is_string())
        return base::fail(std::string("argument `") + name + "` must be a text");
    return found->get<std::string>();
}

// Absent and null both give an empty optional; a value of another type still fails, so a mistyped
// argument is not taken for one left out.
inline base::Result<std::optional<std::string>> optional_text_argument(nlohmann::json const& args, char const* name)
{
    auto found = args.find(name);
    if (found == args.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return base::fail(std::string("argument `") + name + "` must be a text");
    return std::optional(found->get<std::string>());
}

}
