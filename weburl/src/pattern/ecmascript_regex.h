// Rewrites an ECMAScript regular expression (as compiled with the "v" flag) into
// an equivalent PCRE2 pattern, refusing what ECMAScript would refuse.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <weburl/url_pattern.h>

namespace weburl::pattern {

struct TranslatedRegex {
    std::string pcre2_pattern;
    // The PCRE2 group number of each ECMAScript capture group, in order; the
    // translation adds groups of its own.
    std::vector<std::size_t> capture_numbers;
};

base::Expected<TranslatedRegex, PatternError> translate_ecmascript_regex(std::string_view source);

}
