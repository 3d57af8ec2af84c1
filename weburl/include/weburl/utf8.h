// UTF-8 well-formedness, as the URL parser needs it and its users do too.
#pragma once

#include <string>
#include <string_view>

namespace weburl {

// No overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view);

// The length of the well-formed UTF-8 sequence (one code point) that `text`
// starts with; 0 when it starts with an ill-formed one, or is empty.
std::size_t well_formed_utf8_length(std::string_view text) noexcept;

// UTF-8 decoding with replacement: each maximal ill-formed subpart becomes U+FFFD.
std::string to_valid_utf8(std::string_view);

}
