// Each function below runs the part of the URL parser that a state override would
// run, on a dummy special URL ("https://dummy.invalid/"): that is why "\" ends a
// host and separates path segments here. The port alone uses the protocol it is
// given, so that only that scheme's default port is dropped.
#include "canonicalize.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include <ascii/ascii.h>
#include <weburl/percent_encoding.h>
#include <weburl/url.h>

#include "host.h"

namespace weburl::pattern {

namespace {

std::unexpected<PatternError> invalid(std::string const& component, std::string const& value)
{
    return std::unexpected(PatternError { "invalid " + component + " \"" + value + "\"" });
}

// The URL parser removes every ASCII tab or newline from its input first.
std::string without_tabs_and_newlines(std::string const& value)
{
    std::string result = value;
    std::erase_if(result, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    return result;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view segment)
{
    return segment == "." || ascii::equals_ignoring_case(segment, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view segment)
{
    return segment == ".." || ascii::equals_ignoring_case(segment, ".%2e")
        || ascii::equals_ignoring_case(segment, "%2e.") || ascii::equals_ignoring_case(segment, "%2e%2e");
}

}

bool is_special_scheme(std::string const& scheme)
{
    static constexpr std::array<std::string_view, 6> schemes { "ftp", "file", "http", "https", "ws", "wss" };
    return std::ranges::find(schemes, scheme) != schemes.end();
}

std::optional<std::string> default_port_text(std::string const& scheme)
{
    if (scheme == "ftp")
        return "21";
    if (scheme == "http" || scheme == "ws")
        return "80";
    if (scheme == "https" || scheme == "wss")
        return "443";
    return std::nullopt;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Canonical canonicalize_protocol(std::string const& value)
{
    if (value.empty())
        return value;
    auto url = weburl::parse(value + "://dummy.test");
    if (!url)
        return invalid("protocol", value);
    return url->scheme;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
Canonical canonicalize_username(std::string const& value) { return percent_encode(value, EncodeSet::userinfo); }

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Canonical canonicalize_password(std::string const& value) { return percent_encode(value, EncodeSet::userinfo); }

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
// (https://url.spec.whatwg.org/#host-state with a hostname state override)
Canonical canonicalize_hostname(std::string const& value)
{
    if (value.empty())
        return value;
    auto input = without_tabs_and_newlines(value);
    std::string buffer;
    bool inside_brackets = false;
    for (char c : input) {
        // A port cannot be given through the hostname.
        if (c == ':' && !inside_brackets)
            return invalid("hostname", value);
        if (c == '/' || c == '?' || c == '#' || c == '\\')
            break;
        if (c == '[')
            inside_brackets = true;
        else if (c == ']')
            inside_brackets = false;
        buffer += c;
    }
    if (buffer.empty())
        return invalid("hostname", value);
    auto host = detail::parse_host(buffer, false);
    if (!host)
        return invalid("hostname", value);
    return *host;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Canonical canonicalize_ipv6_hostname(std::string const& value)
{
    std::string result;
    for (char c : value) {
        if (!ascii::is_hex_digit(c) && c != '[' && c != ']' && c != ':')
            return invalid("IPv6 hostname", value);
        result += ascii::to_lower(c);
    }
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
// (https://url.spec.whatwg.org/#port-state with a state override: the digits up to
// the first other character.)
Canonical canonicalize_port(std::string const& value, std::optional<std::string> const& protocol)
{
    if (value.empty())
        return value;
    auto input = without_tabs_and_newlines(value);
    std::string buffer;
    for (char c : input) {
        if (c < '0' || c > '9')
            break;
        buffer += c;
    }
    if (buffer.empty())
        return invalid("port", value);
    buffer.erase(0, std::min(buffer.find_first_not_of('0'), buffer.size() - 1));
    if (buffer.size() > 5 || std::stoul(buffer) > 65535)
        return invalid("port", value);
    if (protocol && default_port_text(*protocol) == buffer)
        return std::string();
    return buffer;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
// (https://url.spec.whatwg.org/#path-state with a path start state override)
Canonical canonicalize_pathname(std::string const& value)
{
    if (value.empty())
        return value;
    bool leading_slash = value.front() == '/';
    // Without a leading slash, a dummy first segment keeps the text from being
    // read as dot segments relative to the root.
    std::string modified_value = (leading_slash ? "" : "/-") + without_tabs_and_newlines(value);
    std::vector<std::string> path;
    std::string buffer;
    // The path start state consumes the first "/" or "\".
    std::size_t pointer = modified_value.empty() || (modified_value[0] != '/' && modified_value[0] != '\\') ? 0 : 1;
    for (;; ++pointer) {
        bool at_end = pointer >= modified_value.size();
        char c = at_end ? '\0' : modified_value[pointer];
        if (at_end || c == '/' || c == '\\') {
            if (is_double_dot_segment(buffer)) {
                if (!path.empty())
                    path.pop_back();
                if (at_end)
                    path.emplace_back();
            } else if (is_single_dot_segment(buffer) && at_end) {
                path.emplace_back();
            } else if (!is_single_dot_segment(buffer)) {
                path.push_back(buffer);
            }
            buffer.clear();
            if (at_end)
                break;
            continue;
        }
        percent_encode_append(buffer, std::string_view(&modified_value[pointer], 1), EncodeSet::path);
    }
    std::string result;
    for (auto const& segment : path)
        result += "/" + segment;
    if (!leading_slash)
        result.erase(0, std::min<std::size_t>(2, result.size()));
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Canonical canonicalize_opaque_pathname(std::string const& value)
{
    return percent_encode(without_tabs_and_newlines(value), EncodeSet::c0_control);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Canonical canonicalize_search(std::string const& value)
{
    return percent_encode(without_tabs_and_newlines(value), EncodeSet::special_query);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Canonical canonicalize_hash(std::string const& value)
{
    return percent_encode(without_tabs_and_newlines(value), EncodeSet::fragment);
}

}
