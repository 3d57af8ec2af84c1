// Rewrites an ECMAScript regular expression (as compiled with the "v" flag) into
// an equivalent PCRE2 pattern, refusing what ECMAScript would refuse.
#pragma once

#include <weburl/url_pattern.h>

#include <expected>
#include <string>
#include <string_view>

namespace weburl::pattern {

std::expected<std::string, PatternError> translate_ecmascript_regex(std::string_view source);

}
