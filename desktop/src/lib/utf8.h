// UTF-8 validity, as the Encoding standard's decoder sees it.
#pragma once

#include <string_view>

namespace desktop {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequences.
bool is_valid_utf8(std::string_view text);

}
