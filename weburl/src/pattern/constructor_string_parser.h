// https://urlpattern.spec.whatwg.org/#constructor-string-parsing
#pragma once

#include <string>

#include <base/result.h>
#include <weburl/url_pattern.h>

namespace weburl::pattern {

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
base::Expected<UrlPatternInit, PatternError> parse_constructor_string(std::string const& input);

}
