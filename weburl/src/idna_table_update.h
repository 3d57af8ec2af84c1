#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <unicode/uidna.h>

namespace weburl::detail {

// ICU 72 carries the UTS #46 mapping table of Unicode 15.0. Later versions of
// the table map default-ignorable code points to nothing, map U+1E9E to U+00DF,
// and map by NFKC_Casefold characters that 15.0 disallowed (Georgian capitals,
// for one). Given a domain in which ICU found a disallowed code point, returns
// it with those newer mappings applied, or nothing when none applies.
std::optional<std::string> apply_newer_idna_mappings(std::string_view domain, UIDNA const* idna);

}
