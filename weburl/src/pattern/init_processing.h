// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
#pragma once

#include <optional>
#include <string>

#include <base/result.h>
#include <weburl/url_pattern.h>

namespace weburl::pattern {

enum class InitType {
    Pattern,  // the members are pattern strings, kept as they are
    Url,      // the members are URL components, canonicalised
};

// The eight components a processed init starts from: "does not exist" for a
// pattern, the empty string for a URL.
UrlPatternInit default_components(InitType);

base::Expected<UrlPatternInit, PatternError> process_init(
    UrlPatternInit const& init, InitType type, UrlPatternInit const& defaults);

}
