#define PCRE2_CODE_UNIT_WIDTH 8
#include <link_opening/open_request.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include <pcre2.h>

#include <ascii/ascii.h>
#include <shell/control_characters.h>

namespace link_opening {

namespace {

// The accepted names must stay in lower case, because find_program lowers the request before it
// compares. Two names may share an application, as "chrome" and "google chrome" do.
constexpr std::array<Program, 12> programs { {
    { "open", "open" },
    { "start", "start" },
    { "xdg-open", "xdg-open" },
    { "gio", "gio" },
    { "gnome-open", "gnome-open" },
    { "kde-open", "kde-open" },
    { "wslview", "wslview" },
    { "firefox", "Firefox" },
    { "chrome", "Google Chrome" },
    { "google chrome", "Google Chrome" },
    { "chromium", "Chromium" },
    { "safari", "Safari" },
} };

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

pcre2_code* compiled_pattern()
{
    static std::unique_ptr<pcre2_code, CodeDeleter> const code = [] {
        std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
            pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE offset = 0;
        return std::unique_ptr<pcre2_code, CodeDeleter>(
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(validation_pattern.data()), validation_pattern.size(),
                PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, context.get()));
    }();
    return code.get();
}

// Names the character by its code point: the raw character could break the
// line or the terminal that shows the message.
std::string control_character_failure(std::string_view path, std::size_t at)
{
    char code_point[8];
    std::snprintf(code_point, sizeof code_point, "U+%04X",
        static_cast<unsigned>(shell::control_character_code_point(path.substr(at))));
    return "invalid argument `path`: it holds the control character " + std::string(code_point) + " at byte "
        + std::to_string(at) + "; a path to open may hold none";
}

}

std::optional<Program> find_program(std::string_view name)
{
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), ascii::to_lower);
    for (auto const& program : programs)
        if (program.accepted == lower)
            return program;
    return std::nullopt;
}

bool path_is_valid(std::string_view path)
{
    auto* code = compiled_pattern();
    // A pattern that failed to compile refuses every path.
    if (!code)
        return false;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(path.data()), path.size(), 0, 0, data.get(), nullptr) >= 0;
}

base::Result<std::optional<Program>> check_open_request(std::string_view path, std::optional<std::string> const& with)
{
    std::optional<Program> program;
    if (with) {
        program = find_program(*with);
        if (!program)
            return base::fail("invalid argument `with`: unknown program " + *with);
    }
    if (auto at = shell::find_control_character(path); at != std::string_view::npos)
        return base::fail(control_character_failure(path, at));
    if (!path_is_valid(path))
        return base::fail("Scoped command argument at position 0 was found, but failed regex validation "
            + std::string(validation_pattern));
    return program;
}

}
