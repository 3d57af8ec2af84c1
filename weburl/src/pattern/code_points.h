// Code point helpers shared by the pattern code. The pattern algorithms index
// strings by code point; values are kept as UTF-8 elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <ascii/ascii.h>

namespace weburl::pattern {

// Decodes UTF-8, replacing each ill-formed sequence with U+FFFD (as a
// conversion to a scalar value string would).
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view code_points);
void append_utf8(std::string& output, char32_t code_point);
// The same text with every ill-formed sequence replaced by U+FFFD.
std::string to_scalar_value_string(std::string_view utf8);

// https://tc39.es/ecma262/#prod-IdentifierStartChar and #prod-IdentifierPartChar
bool is_valid_name_code_point(char32_t code_point, bool first);

// The ASCII classes, for code points.
inline bool is_ascii_digit(char32_t c) { return c < 0x80 && ascii::is_digit(static_cast<char>(c)); }
inline bool is_ascii_hex_digit(char32_t c) { return c < 0x80 && ascii::is_hex_digit(static_cast<char>(c)); }
inline bool is_ascii_alpha(char32_t c) { return c < 0x80 && ascii::is_alpha(static_cast<char>(c)); }

}
