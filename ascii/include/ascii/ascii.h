// ASCII text: character classes, case and trimming, on single bytes of UTF-8
// text. Only ASCII letters change case and only ASCII bytes are in a class,
// whatever the locale; every byte of a multi-byte sequence is outside them all.
// The classes are the Infra standard's ASCII code-point classes.
#pragma once

#include <concepts>
#include <string_view>

namespace ascii {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper_alpha(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(char c) { return is_upper_alpha(c) || is_lower_alpha(c); }
constexpr bool is_alphanumeric(char c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Tab, line feed, form feed, carriage return and space.
inline constexpr std::string_view whitespace = "\t\n\f\r ";
constexpr bool is_whitespace(char c) { return whitespace.contains(c); }

// The value of a hex digit (is_hex_digit(c) must hold).
constexpr int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

constexpr char to_lower(char c) { return is_upper_alpha(c) ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b)
{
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

// `text` without the bytes at its start and at its end for which `is_trimmed` holds.
template<std::predicate<char> Predicate>
constexpr std::string_view trim_if(std::string_view text, Predicate is_trimmed)
{
    while (!text.empty() && is_trimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_trimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// `text` without the bytes of `set` at its start and at its end.
constexpr std::string_view trim(std::string_view text, std::string_view set = whitespace)
{
    return trim_if(text, [set](char c) { return set.contains(c); });
}

// `text` without the bytes of `set` at its end.
constexpr std::string_view trim_end(std::string_view text, std::string_view set = whitespace)
{
    while (!text.empty() && set.contains(text.back()))
        text.remove_suffix(1);
    return text;
}

}
