// Canonicalising pattern and input components the way the URL parser would.
// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks
#pragma once

#include <optional>
#include <string>

#include <base/result.h>
#include <weburl/url_pattern.h>

namespace weburl::pattern {

using Canonical = base::Expected<std::string, PatternError>;

// An empty value stays empty. Any other value is parsed as the scheme of a dummy URL, and the
// parsed scheme is returned.
Canonical canonicalize_protocol(std::string const& value);
Canonical canonicalize_username(std::string const& value);
Canonical canonicalize_password(std::string const& value);
Canonical canonicalize_hostname(std::string const& value);
Canonical canonicalize_ipv6_hostname(std::string const& value);
// Keeps the leading digits, drops leading zeros and rejects numbers above 65535. With protocol
// "http", "080x" becomes "80", which is that scheme's default, so the result is empty.
Canonical canonicalize_port(std::string const& value, std::optional<std::string> const& protocol = {});
Canonical canonicalize_pathname(std::string const& value);
Canonical canonicalize_opaque_pathname(std::string const& value);
Canonical canonicalize_search(std::string const& value);
Canonical canonicalize_hash(std::string const& value);

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string const& scheme);
// Decimal text without leading zeros, so canonicalize_port can compare it directly with its
// stripped digits.
std::optional<std::string> default_port_text(std::string const& scheme);

}
