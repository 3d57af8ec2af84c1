/*
 * Completes a set of URL components, or of patterns for them, from defaults, an optional base URL
 * and the init's own members. process_init layers these in that order, so a later source
 * overwrites an earlier one. The protocol is settled before the port and pathname, which read it
 * from the result. For a URL the init's members are canonicalised, and a failure there or in
 * parsing the base URL ends the whole call with an error.
 */
#include "init_processing.h"

#include <base/try.h>
#include <weburl/url.h>

#include "canonicalize.h"
#include "code_points.h"
#include "pattern_parser.h"

namespace weburl::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string const& input, InitType type)
{
    // Base URL text is literal, so for a pattern its syntax characters are escaped: a query "a+b"
    // becomes "a\+b".
    if (type != InitType::Pattern)
        return input;
    return escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string const& input, InitType type)
{
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (type == InitType::Url)
        return false;
    if (input.size() < 2)
        return false;
    // In a pattern, an escaped slash or a group that opens with one also starts at the root, as in
    // "\/a" or "{/a}b".
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string strip_leading(std::string const& value, char c)
{
    return !value.empty() && value.front() == c ? value.substr(1) : value;
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Canonical process_protocol(std::string const& value, InitType type)
{
    // One trailing colon is dropped for patterns too, so "https:" and "https" give the same
    // result.
    std::string stripped = !value.empty() && value.back() == ':' ? value.substr(0, value.size() - 1) : value;
    if (type == InitType::Pattern)
        return stripped;
    return canonicalize_protocol(stripped);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Canonical process_pathname(std::string const& value, std::string const& protocol, InitType type)
{
    if (type == InitType::Pattern)
        return value;
    // An empty protocol, which process_init also passes when none is set, is handled like a
    // special scheme.
    if (is_special_scheme(protocol) || protocol.empty())
        return canonicalize_pathname(value);
    return canonicalize_opaque_pathname(value);
}

Canonical process(std::string const& value, InitType type, Canonical (*canonicalize)(std::string const&))
{
    if (type == InitType::Pattern)
        return value;
    return canonicalize(value);
}

}

UrlPatternInit default_components(InitType type)
{
    if (type == InitType::Pattern)
        return {};
    return { "", "", "", "", "", "", "", "", std::nullopt };
}

base::Expected<UrlPatternInit, PatternError> process_init(
    UrlPatternInit const& init, InitType type, UrlPatternInit const& defaults)
{
    UrlPatternInit result = defaults;
    // The base URL's effect ends up in the components, so the result itself carries none.
    result.base_url.reset();
    std::optional<Url> base_url;
    if (init.base_url) {
        auto parsed = weburl::parse(*init.base_url);
        if (!parsed)
            return std::unexpected(PatternError { "invalid base URL \"" + *init.base_url + "\"" });
        base_url = std::move(*parsed);
        // Each component the init leaves out is inherited from the base URL, as
        // long as no component before it was given.
        bool given = init.protocol.has_value();
        if (!given)
            result.protocol = process_base_url_string(base_url->scheme, type);
        // Once true, this stays true for the components that follow. An init with just a pathname
        // inherits protocol, hostname and port, but neither search nor hash.
        given = given || init.hostname || init.port;
        // Credentials are inherited for URLs only; a pattern keeps the defaults for them.
        if (type != InitType::Pattern && !given && !init.username)
            result.username = process_base_url_string(base_url->username, type);
        if (type != InitType::Pattern && !given && !init.username && !init.password)
            result.password = process_base_url_string(base_url->password, type);
        // Tested apart from the running flag, which already counts the port: an init with only a
        // port still inherits the hostname.
        if (!init.protocol && !init.hostname)
            result.hostname = process_base_url_string(base_url->host.value_or(""), type);
        // A base URL without a port gives an empty string, not an unset value.
        if (!given)
            result.port = base_url->port ? std::to_string(*base_url->port) : "";
        given = given || init.pathname;
        if (!given)
            result.pathname = process_base_url_string(base_url->pathname(), type);
        given = given || init.search;
        if (!given)
            result.search = process_base_url_string(base_url->query.value_or(""), type);
        given = given || init.hash;
        if (!given)
            result.hash = process_base_url_string(base_url->fragment.value_or(""), type);
    }
    if (init.protocol)
        result.protocol = TRY(process_protocol(*init.protocol, type));
    if (init.username)
        result.username = TRY(process(*init.username, type, canonicalize_username));
    if (init.password)
        result.password = TRY(process(*init.password, type, canonicalize_password));
    if (init.hostname)
        result.hostname = TRY(process(*init.hostname, type, canonicalize_hostname));
    // The protocol used here may be the init's own, an inherited one or the default.
    if (init.port) {
        if (type == InitType::Pattern)
            result.port = *init.port;
        else
            result.port = TRY(canonicalize_port(*init.port, result.protocol));
    }
    if (init.pathname) {
        result.pathname = init.pathname;
        // A relative pathname is resolved against the base URL's directory.
        if (base_url && !base_url->has_opaque_path && !is_absolute_pathname(*result.pathname, type)) {
            auto base_url_path = process_base_url_string(base_url->pathname(), type);
            // Keeps the base path up to and including its last slash: "/a/b" with "c" gives
            // "/a/c", and an empty pathname gives "/a/". Escaping leaves slashes as they are, so
            // the search works for patterns too.
            if (auto slash_index = base_url_path.rfind('/'); slash_index != std::string::npos)
                result.pathname = base_url_path.substr(0, slash_index + 1) + *result.pathname;
        }
        // Runs after the join, so that a URL's path is canonicalised as a whole.
        result.pathname = TRY(process_pathname(*result.pathname, result.protocol.value_or(""), type));
    }
    if (init.search)
        result.search = TRY(process(strip_leading(*init.search, '?'), type, canonicalize_search));
    if (init.hash)
        result.hash = TRY(process(strip_leading(*init.hash, '#'), type, canonicalize_hash));
    return result;
}

}
