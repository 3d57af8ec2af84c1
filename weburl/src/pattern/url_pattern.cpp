/*
 * Compiles a URL pattern into eight components and matches URLs against them. create() takes a
 * constructor string or an init record, normalizes it through process_init(), fills the gaps with
 * wildcards and compiles each component. The protocol has to be compiled before the pathname,
 * because it decides how the pathname is read. exec() reduces its input to the same eight texts
 * and runs each through match_component(), while test() keeps only the yes or no. An empty
 * optional means no match, and a PatternError means that the call was misused or that matching
 * itself failed.
 */
#include <weburl/url_pattern.h>

#include <array>

#include <base/try.h>
#include <weburl/url.h>

#include "canonicalize.h"
#include "code_points.h"
#include "compiled_regex.h"
#include "component.h"
#include "constructor_string_parser.h"
#include "init_processing.h"

namespace weburl {

using namespace pattern;

namespace {

// Returning the bare unexpected lets callers with different Expected value types use it directly.
std::unexpected<PatternError> type_error(std::string message)
{
    return std::unexpected(PatternError { std::move(message) });
}

// Every text that enters from outside is made a valid scalar value string first.
UrlPatternInit to_scalar_values(UrlPatternInit init)
{
    for (auto* member : { &init.protocol, &init.username, &init.password, &init.hostname, &init.port, &init.pathname,
             &init.search, &init.hash, &init.base_url }) {
        // Absent members stay absent, since a missing component means something else than an empty
        // one.
        if (*member)
            **member = to_scalar_value_string(**member);
    }
    return init;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6_address(std::string const& input)
{
    // Both positions read below must exist, so a lone "[" does not count.
    if (input.size() < 2)
        return false;
    // Only the start is examined: "[::1]", "{[::1]}" and "\[::1]" all qualify.
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// https://urlpattern.spec.whatwg.org/#create-a-component-match-result
base::Expected<std::optional<ComponentResult>, PatternError> match_component(
    PatternComponent const& component, std::string const& input)
{
    // There are two layers here: TRY passes on a failure of the regex engine, and the optional
    // that remains is empty when the input does not match.
    auto captures = TRY(component.regex->exec(input));
    if (!captures)
        return std::nullopt;
    ComponentResult result { input, {} };
    for (std::size_t index = 0; index < component.group_names.size(); ++index) {
        std::optional<std::string> value;
        // A name without a matching capture still gets an entry, with no value, so the result
        // lists all the group names.
        if (index < captures->size())
            value = (*captures)[index];
        result.groups.emplace_back(component.group_names[index], std::move(value));
    }
    return result;
}

}

base::Expected<UrlPattern, PatternError> UrlPattern::create(
    UrlPatternInput const& input, std::optional<std::string> const& base_url, UrlPatternOptions options)
{
    UrlPatternInit init;
    if (auto const* text = std::get_if<std::string>(&input)) {
        init = TRY(parse_constructor_string(to_scalar_value_string(*text)));
        if (!base_url && !init.protocol)
            return type_error("a relative pattern needs a base URL");
        if (base_url)
            init.base_url = to_scalar_value_string(*base_url);
    } else {
        // A record has its own base_url member, and a second base beside it would be ambiguous.
        if (base_url)
            return type_error("a base URL goes in the init record, not beside it");
        init = to_scalar_values(std::get<UrlPatternInit>(input));
    }
    auto processed_init = TRY(process_init(init, InitType::Pattern, default_components(InitType::Pattern)));
    for (auto* member :
        { &processed_init.protocol, &processed_init.username, &processed_init.password, &processed_init.hostname,
            &processed_init.port, &processed_init.pathname, &processed_init.search, &processed_init.hash }) {
        // An unspecified component matches anything. After this loop all eight optionals hold a
        // value, which the dereferences below depend on.
        if (!*member)
            *member = "*";
    }
    // A parsed URL does not keep the default port of its scheme, so "https" with port "443" has to
    // become an empty port or it would never match. This compares plain text, so it applies only
    // when both are written literally.
    if (is_special_scheme(*processed_init.protocol)
        && default_port_text(*processed_init.protocol) == *processed_init.port)
        processed_init.port = "";

    UrlPattern pattern;
    pattern.m_protocol = TRY(compile_component(*processed_init.protocol, canonicalize_protocol, default_options()));
    pattern.m_username = TRY(compile_component(*processed_init.username, canonicalize_username, default_options()));
    pattern.m_password = TRY(compile_component(*processed_init.password, canonicalize_password, default_options()));
    // An address in brackets needs its own canonicalization, as ordinary host names cannot contain
    // "[" or ":".
    if (hostname_pattern_is_ipv6_address(*processed_init.hostname))
        pattern.m_hostname =
            TRY(compile_component(*processed_init.hostname, canonicalize_ipv6_hostname, hostname_options()));
    else
        pattern.m_hostname =
            TRY(compile_component(*processed_init.hostname, canonicalize_hostname, hostname_options()));
    pattern.m_port = TRY(compile_component(
        *processed_init.port, [](std::string const& value) { return canonicalize_port(value); }, default_options()));
    // Case can be ignored for pathname, search and hash only. The components above were compiled
    // with the default behaviour.
    auto compile_options = default_options();
    compile_options.ignore_case = options.ignore_case;
    // Asks the compiled protocol instead of comparing text, so a pattern such as "http{s}?" counts
    // as special too.
    if (TRY(protocol_component_matches_special_scheme(pattern.m_protocol))) {
        // Here a path is a list of segments, so a named group such as ":id" stops at the next
        // slash.
        auto path_compile_options = pathname_options();
        path_compile_options.ignore_case = options.ignore_case;
        pattern.m_pathname =
            TRY(compile_component(*processed_init.pathname, canonicalize_pathname, path_compile_options));
    } else {
        // Other schemes may have opaque paths, where a slash does not separate anything.
        pattern.m_pathname =
            TRY(compile_component(*processed_init.pathname, canonicalize_opaque_pathname, compile_options));
    }
    pattern.m_search = TRY(compile_component(*processed_init.search, canonicalize_search, compile_options));
    pattern.m_hash = TRY(compile_component(*processed_init.hash, canonicalize_hash, compile_options));
    return pattern;
}

bool UrlPattern::has_regexp_groups() const
{
    // One component with a regexp group is enough.
    return m_protocol.has_regexp_groups || m_username.has_regexp_groups || m_password.has_regexp_groups
        || m_hostname.has_regexp_groups || m_port.has_regexp_groups || m_pathname.has_regexp_groups
        || m_search.has_regexp_groups || m_hash.has_regexp_groups;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match
base::Expected<std::optional<UrlPatternResult>, PatternError> UrlPattern::exec(
    UrlPatternInput const& input, std::optional<std::string> const& base_url_string) const
{
    UrlPatternResult result;
    // Records the input as the caller gave it, before any conversion.
    result.inputs.push_back(input);
    UrlPatternInit components;
    if (auto const* init = std::get_if<UrlPatternInit>(&input)) {
        if (base_url_string)
            return type_error("a base URL goes in the init record, not beside it");
        auto applied = process_init(to_scalar_values(*init), InitType::Url, default_components(InitType::Url));
        // A record that does not form a valid URL matches nothing; this is not reported as an
        // error.
        if (!applied)
            return std::nullopt;
        components = std::move(*applied);
    } else {
        std::optional<Url> base_url;
        if (base_url_string) {
            auto parsed = weburl::parse(to_scalar_value_string(*base_url_string));
            // Likewise, a base or input string that does not parse is a plain mismatch.
            if (!parsed)
                return std::nullopt;
            base_url = std::move(*parsed);
            result.inputs.emplace_back(*base_url_string);
        }
        // The base stays in a local optional, so the pointer is valid throughout the call.
        auto url = weburl::parse(to_scalar_value_string(std::get<std::string>(input)), base_url ? &*base_url : nullptr);
        if (!url)
            return std::nullopt;
        // Filled by position, so the order must follow the members of UrlPatternInit, ending with
        // base_url. A missing host, port, query or fragment turns into empty text and is matched
        // like an empty one.
        components = { url->scheme, url->username, url->password, url->host.value_or(""),
            url->port ? std::to_string(*url->port) : "", url->pathname(), url->query.value_or(""),
            url->fragment.value_or(""), std::nullopt };
    }
    // This table and inputs below are tied together by index and must list the components in the
    // same order.
    std::array<std::pair<PatternComponent const*, ComponentResult*>, 8> const matches { {
        { &m_protocol, &result.protocol },
        { &m_username, &result.username },
        { &m_password, &result.password },
        { &m_hostname, &result.hostname },
        { &m_port, &result.port },
        { &m_pathname, &result.pathname },
        { &m_search, &result.search },
        { &m_hash, &result.hash },
    } };
    std::array<std::optional<std::string> const*, 8> const inputs { &components.protocol, &components.username,
        &components.password, &components.hostname, &components.port, &components.pathname, &components.search,
        &components.hash };
    for (std::size_t index = 0; index < matches.size(); ++index) {
        // The first component that does not match ends the search, and the partly filled result is
        // dropped.
        auto component_result = TRY(match_component(*matches[index].first, inputs[index]->value_or("")));
        if (!component_result)
            return std::nullopt;
        *matches[index].second = std::move(*component_result);
    }
    return result;
}

base::Expected<bool, PatternError> UrlPattern::test(
    UrlPatternInput const& input, std::optional<std::string> const& base_url) const
{
    // TRY has already passed errors on, so an empty optional here can only mean no match.
    auto result = TRY(exec(input, base_url));
    return result.has_value();
}

}
