// Checking an "open" request: the program table and the validation pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <base/result.h>

namespace link_opening {

// The rule a path must meet: a web, mail or telephone address. `\w` is the
// Unicode word class; "." stops at a line break; anchored at the start only.
inline constexpr std::string_view validation_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// A program the request may name, with the application name it stands for.
struct Program {
    std::string_view accepted;
    std::string_view application;
};

// The program named by `with`, compared in lower case; nothing for an unknown name.
std::optional<Program> find_program(std::string_view name);

// Whether the path meets the validation pattern.
bool path_is_valid(std::string_view path);

// The checks of one request, in order: the program, then that the path holds
// no control character (C0 with NUL, DEL, C1), then the validation pattern.
base::Result<std::optional<Program>> check_open_request(std::string_view path, std::optional<std::string> const& with);

}
