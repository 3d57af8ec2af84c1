// Where the hosted service lives.
#pragma once

#include <optional>
#include <string>

namespace desktop {

// TANDREL_BASE_URL when it is set to valid UTF-8 (used exactly as given: not
// trimmed, not checked, slashes untouched, possibly empty), else the service's
// public HTTPS origin. Reads the environment on every call.
std::string base_url();

// The origin the start page's connect-src must add so that its session check
// can reach the base URL: the base URL's http(s) origin, when the navigation
// guard can ever admit pages of that base URL, that is when the URL parser
// writes the base URL as a text that starts with the base URL's own. A base URL
// with surrounding white space, an upper-case scheme or a default port adds
// nothing, as the guard admits nothing for it either.
std::optional<std::string> base_url_connect_source(std::string const& base);

}
