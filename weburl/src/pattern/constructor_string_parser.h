// https://urlpattern.spec.whatwg.org/#constructor-string-parsing
#pragma once

#include <weburl/url_pattern.h>

#include <expected>
#include <string>

namespace weburl::pattern {

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
std::expected<UrlPatternInit, PatternError> parse_constructor_string(std::string const& input);

}
