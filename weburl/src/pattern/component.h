// https://urlpattern.spec.whatwg.org/#compile-a-component
#pragma once

#include <weburl/url_pattern.h>

#include "pattern_parser.h"

namespace weburl::pattern {

// A failure to parse the pattern or compile its regex comes back as the error, so a returned
// component has a regex ready for exec.
base::Expected<PatternComponent, PatternError> compile_component(
    std::string const& input, EncodingCallback const& encoding_callback, ParseOptions const& options);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
base::Expected<bool, PatternError> protocol_component_matches_special_scheme(PatternComponent const&);

}
