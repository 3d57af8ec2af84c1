// WHATWG URL parsing and serialisation.
// https://url.spec.whatwg.org/
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>

namespace weburl {

// A URL record (https://url.spec.whatwg.org/#concept-url). The host is kept in
// its serialised form: a domain or opaque host as text, an IPv4 address in
// dotted-decimal, an IPv6 address in brackets, or "" for the empty host.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    // A URL has either an opaque path (a single text) or a list of segments.
    bool has_opaque_path = false;
    std::string opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const;
    bool includes_credentials() const { return !username.empty() || !password.empty(); }

    // The URL API's getters (https://url.spec.whatwg.org/#api).
    std::string href() const;
    std::string protocol() const;
    std::string host_and_port() const;  // the "host" getter
    std::string hostname() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;
    std::string origin_text() const;  // the "origin" getter

    bool operator==(Url const&) const = default;
};

struct ParseError {
    // A readable description, for example "invalid host" or "relative URL without a base".
    std::string description;
};

// The basic URL parser with no state override.
base::Expected<Url, ParseError> parse(std::string_view input, Url const* base = nullptr);
// Parses base first; a base that does not parse is a failure.
base::Expected<Url, ParseError> parse(std::string_view input, std::string_view base);

// The parser states that can be given as a state override
// (https://url.spec.whatwg.org/#basic-url-parser), as the URL API's setters do.
enum class ParserState {
    scheme_start,
    scheme,
    authority,
    host,
    hostname,
    port,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// The basic URL parser run on an existing URL with a state override. On failure
// the URL may be partly changed (the setters work on a copy for that reason).
base::Expected<void, ParseError> parse_with_state_override(
    std::string_view input, Url& url, ParserState state_override);

bool is_special_scheme(std::string_view scheme);
// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme);

// https://url.spec.whatwg.org/#concept-url-serializer
std::string serialize(Url const&, bool exclude_fragment = false);

// https://url.spec.whatwg.org/#concept-url-origin
struct Origin {
    bool opaque = true;
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;

    // Opaque origins are never equal to anything, themselves included.
    bool same_origin(Origin const& other) const
    {
        return !opaque && !other.opaque && scheme == other.scheme && host == other.host && port == other.port;
    }
};
Origin origin(Url const&);
std::string serialize(Origin const&);  // "null" for an opaque origin

// https://url.spec.whatwg.org/#concept-domain-to-ascii (be_strict = false)
base::Expected<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict = false);

}
