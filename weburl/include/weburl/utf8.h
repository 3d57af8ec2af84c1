// UTF-8 well-formedness, as the URL parser needs it and its users do too.
#pragma once

#include <string>
#include <string_view>

namespace weburl {

// No overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view);

// UTF-8 decoding with replacement: each maximal ill-formed subpart becomes U+FFFD.
std::string to_valid_utf8(std::string_view);

}
