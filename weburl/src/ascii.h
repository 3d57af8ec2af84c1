// Character classes of the infra standard (https://infra.spec.whatwg.org/#code-points),
// applied to single bytes of UTF-8 text: every class here is ASCII-only.
#pragma once

#include <string_view>

namespace weburl::ascii {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper_alpha(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(char c) { return is_upper_alpha(c) || is_lower_alpha(c); }
constexpr bool is_alphanumeric(char c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
// controls.
constexpr bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
// Bytes outside A to Z come back unchanged, so multi-byte UTF-8 sequences survive lower-casing.
constexpr char to_lower(char c) { return is_upper_alpha(c) ? static_cast<char>(c + ('a' - 'A')) : c; }

// Requires a character that is_hex_digit accepts: anything that is neither a digit nor "a" to "f"
// is computed as if it were upper case. For "F" that gives 5 + 10 = 15.
constexpr int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    // Comparing sizes first is sound because ASCII folding never changes a length, and it keeps
    // b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i]))
            return false;
    }
    return true;
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}
