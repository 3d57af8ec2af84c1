// Control characters in UTF-8 text: C0 (U+0000 to U+001F), DEL (U+007F) and
// C1 (U+0080 to U+009F, the two-byte sequences C2 80 to C2 9F). Text that a page
// or a server controls must not carry them into a terminal, a file name or an
// argument list. A lone byte 80 to 9F is ill-formed UTF-8, not a control
// character here.
#pragma once

#include <cstddef>
#include <string_view>

namespace shell {

// The number of bytes of the control character that `text` starts with:
// 1 for C0 and DEL, 2 for C1, 0 when it starts with none.
constexpr std::size_t control_character_size(std::string_view text) noexcept
{
    if (text.empty())
        return 0;
    auto const lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x20 || lead == 0x7F)
        return 1;
    if (lead == 0xC2 && text.size() >= 2) {
        auto const next = static_cast<unsigned char>(text[1]);
        if (next >= 0x80 && next <= 0x9F)
            return 2;
    }
    return 0;
}

// The code point of the control character that `text` starts with
// (control_character_size(text) must not be 0).
constexpr char32_t control_character_code_point(std::string_view text) noexcept
{
    // C1's second byte is its code point.
    return static_cast<unsigned char>(text[control_character_size(text) - 1]);
}

// Where the first control character of `text` starts, or npos.
constexpr std::size_t find_control_character(std::string_view text) noexcept
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (control_character_size(text.substr(at)) != 0)
            return at;
    }
    return std::string_view::npos;
}

}
