#include "deep_link.h"

#include <string>

#include <nlohmann/json.hpp>

#include <ascii/ascii.h>
#include <desktop/main_window.h>
#include <shell/diagnostics.h>
#include <weburl/url.h>

#include "base_url.h"
#include "setup.h"

namespace desktop {

namespace {

constexpr std::string_view open_prefix_with_slash = "tandrel://open/";
constexpr std::string_view open_prefix = "tandrel://open";

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the white space code point that `text` starts with, or 0.
std::size_t leading_white_space(std::string_view text)
{
    if (text.empty())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(0) < 0x80)
        return is_white_space(byte(0)) ? 1 : 0;
    // Every white space above ASCII is a two- or three-byte sequence.
    if ((byte(0) & 0xE0) == 0xC0 && text.size() >= 2 && (byte(1) & 0xC0) == 0x80)
        return is_white_space(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F)) ? 2 : 0;
    if ((byte(0) & 0xF0) == 0xE0 && text.size() >= 3 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80)
        return is_white_space(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)) ? 3 : 0;
    return 0;
}

// The length of the white space code point that `text` ends with, or 0.
std::size_t trailing_white_space(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        auto tail = text.substr(text.size() - length);
        if (leading_white_space(tail) == length)
            return length;
    }
    return 0;
}

std::string_view trim_white_space(std::string_view text)
{
    while (auto length = leading_white_space(text))
        text.remove_prefix(length);
    while (auto length = trailing_white_space(text))
        text.remove_suffix(length);
    return text;
}

// ASCII letters and digits, and "-_/.?=&%+".
bool is_allowed_path_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || std::string_view("-_/.?=&%+").contains(c);
}

// Whether the path holds "..", also where a dot is percent-encoded ("%2e" or
// "%2E", as in ".%2e", "%2e." and "%2e%2e"): the URL parser decodes those in a
// path segment and resolves the segment like "..". Like the plain form, two
// dots anywhere count, not only a whole segment.
bool contains_dot_dot(std::string_view path)
{
    constexpr std::string_view encoded_dot = "%2e";
    int dots_in_a_row = 0;
    while (!path.empty()) {
        std::size_t dot_size = 0;
        if (path.front() == '.')
            dot_size = 1;
        else if (ascii::starts_with_ignoring_case(path, encoded_dot))
            dot_size = encoded_dot.size();
        if (dot_size == 0) {
            dots_in_a_row = 0;
            path.remove_prefix(1);
            continue;
        }
        if (++dots_in_a_row == 2)
            return true;
        path.remove_prefix(dot_size);
    }
    return false;
}

}

void handle_deep_link(shell::AppHandle const& app, std::string_view link)
{
    // Path extraction, on the raw text.
    std::string_view raw_path;
    if (link.starts_with(open_prefix_with_slash))
        raw_path = link.substr(open_prefix_with_slash.size());
    else if (link.starts_with(open_prefix))
        raw_path = link.substr(open_prefix.size());

    // The base URL is the target unless a path is added below.
    std::string target = base_url();

    // Normalisation: white space off both ends, then every leading "/".
    std::string_view clean_path = trim_white_space(raw_path);
    while (clean_path.starts_with('/'))
        clean_path.remove_prefix(1);

    // An empty path, or one that fails a check, opens the base URL.
    if (!clean_path.empty()) {
        if (!std::all_of(clean_path.begin(), clean_path.end(), is_allowed_path_character))
            shell::write_diagnostic_line("[deep-link] rejected unsafe path: ", raw_path);
        else if (contains_dot_dot(clean_path))
            shell::write_diagnostic_line("[deep-link] rejected path traversal: ", raw_path);
        else
            target = target + "/" + std::string(clean_path);
    }

    // The main window; without it the link goes nowhere.
    auto window = app.get_window(main_window_label);
    if (!window)
        return;

    // The window is shown and focused, whatever became of either.
    base::ignore_failure(window->show(), "the link still opens in a window that cannot be shown");
    base::ignore_failure(window->set_focus(), "the link still opens in a window that cannot take the focus");

    // The target must parse as a URL.
    auto url = weburl::parse(target);
    if (!url) {
        shell::write_diagnostic_line("[deep-link] invalid URL ", target, ": ", url.error().description);
        return;
    }

    // The navigation guard decides like for any other navigation.
    base::ignore_failure(window->navigate(*url), "only a window that has closed refuses, and the link goes with it");
}

void handle_deep_link_payload(shell::AppHandle const& app, std::string_view payload)
{
    // A JSON array: each string in order; other elements are skipped.
    auto links = nlohmann::json::parse(payload, nullptr, false);
    if (links.is_array()) {
        for (auto const& link : links) {
            if (link.is_string())
                handle_deep_link(app, link.get_ref<std::string const&>());
        }
        return;
    }
    // Otherwise one link, with one enclosing pair of double quotes removed.
    if (payload.size() >= 2 && payload.front() == '"' && payload.back() == '"')
        payload = payload.substr(1, payload.size() - 2);
    handle_deep_link(app, payload);
}

}
