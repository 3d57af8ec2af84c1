// Reading a page call's arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <shell/app.h>

namespace shell {

// Null counts as missing, and so does anything looked up in `args` that is not an object, since
// find then returns end(). An empty text is accepted.
inline base::Result<std::string> text_argument(nlohmann::json const& args, char const* name)
{
    auto found = args.find(name);
    if (found == args.end() || found->is_null())
        return base::fail(std::string("missing argument `") + name + "`");
    if (!found->is_string())
        return base::fail(std::string("argument `") + name + "` must be a text");
    return found->get<std::string>();
}

// Absent and null both succeed with an empty optional. A value of another type still fails, so a
// page's mistake is not taken for an argument left out.
inline base::Result<std::optional<std::string>> optional_text_argument(nlohmann::json const& args, char const* name)
{
    auto found = args.find(name);
    if (found == args.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return base::fail(std::string("argument `") + name + "` must be a text");
    return std::optional(found->get<std::string>());
}

// A page's `handler` argument: the number its shell global gave the handler.
inline base::Result<std::int64_t> handler_argument(nlohmann::json const& args)
{
    // A missing handler, a text and a fraction such as 1.5 get the same message; a negative whole
    // number passes.
    auto found = args.find("handler");
    if (found == args.end() || !found->is_number_integer())
        return base::fail("argument `handler` must be a whole number");
    return found->get<std::int64_t>();
}

// All or nothing: one item that is not a text fails the whole call, while an empty array gives an
// empty list.
inline base::Result<std::vector<std::string>> text_list_argument(nlohmann::json const& args, char const* name)
{
    auto found = args.find(name);
    if (found == args.end() || found->is_null())
        return base::fail(std::string("missing argument `") + name + "`");
    auto wrong = [&] { return base::fail(std::string("argument `") + name + "` must be a list of texts"); };
    if (!found->is_array())
        return wrong();
    std::vector<std::string> texts;
    for (auto const& item : *found) {
        if (!item.is_string())
            return wrong();
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

}
