// Whether a text is a semantic version (https://semver.org/spec/v2.0.0.html).
// Shared by the generator, which refuses such a configuration early, and the
// generated context builder, which checks again at start-up.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace context_gen {

namespace semver_detail {

inline bool is_identifier_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

inline bool is_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// <numeric identifier>: "0" or digits without a leading zero; must fit 64 bits.
inline bool is_numeric_identifier(std::string_view text)
{
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0'))
        return false;
    std::uint64_t value;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc {} && end == text.data() + text.size();
}

// Dot-separated non-empty identifiers; `pre_release` adds the no-leading-zero rule for numeric ones.
inline bool is_identifier_list(std::string_view text, bool pre_release)
{
    while (true) {
        auto dot = text.find('.');
        auto identifier = text.substr(0, dot);
        if (identifier.empty())
            return false;
        for (char c : identifier)
            if (!is_identifier_char(c))
                return false;
        if (pre_release && is_digits(identifier) && !is_numeric_identifier(identifier))
            return false;
        if (dot == std::string_view::npos)
            return true;
        text.remove_prefix(dot + 1);
    }
}

}

inline bool is_semantic_version(std::string_view text)
{
    using namespace semver_detail;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        if (!is_identifier_list(text.substr(plus + 1), false))
            return false;
        text = text.substr(0, plus);
    }
    auto hyphen = text.find('-');
    if (hyphen != std::string_view::npos) {
        if (!is_identifier_list(text.substr(hyphen + 1), true))
            return false;
        text = text.substr(0, hyphen);
    }
    for (int part = 0; part < 3; ++part) {
        auto dot = text.find('.');
        if ((part < 2) == (dot == std::string_view::npos))
            return false;
        if (!is_numeric_identifier(text.substr(0, dot)))
            return false;
        text = dot == std::string_view::npos ? std::string_view {} : text.substr(dot + 1);
    }
    return true;
}

}
