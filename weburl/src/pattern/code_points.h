// Code point helpers shared by the pattern code. The pattern algorithms index
// strings by code point; values are kept as UTF-8 elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}
