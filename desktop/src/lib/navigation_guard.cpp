#include "navigation_guard.h"

#include <shell/diagnostics.h>

#include "service.h"

namespace desktop {

namespace {

// Schemes whose URLs carry their origin as (scheme, host, port) directly.
// https://url.spec.whatwg.org/#concept-url-origin
bool has_tuple_origin(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

bool same_origin(weburl::Origin const& base, weburl::Url const& target)
{
    if (has_tuple_origin(target.scheme)) {
        std::string_view host = target.host ? std::string_view(*target.host) : std::string_view();
        return target.scheme == base.scheme && host == base.host && target.port == base.port;
    }
    // Other schemes (blob: takes its inner URL's origin) are rare enough to
    // work out the whole origin.
    return base.same_origin(weburl::origin(target));
}

}

NavigationPolicy make_navigation_policy(std::string base_url)
{
    NavigationPolicy policy { std::move(base_url), std::nullopt };
    if (auto parsed = weburl::parse(policy.base_url)) {
        if (auto origin = weburl::origin(*parsed); !origin.opaque)
            policy.base_origin = std::move(origin);
    }
    return policy;
}

bool navigation_allowed(NavigationPolicy const& policy, weburl::Url const& target, std::string_view target_href)
{
    std::string_view host = target.host ? std::string_view(*target.host) : std::string_view();

    // The service domain itself, over any scheme, port, path or user information.
    if (host == service_domain)
        return true;

    // Any subdomain, at any depth: the host ends with "." and the domain.
    if (host.size() > service_domain.size() && host.ends_with(service_domain)
        && host[host.size() - service_domain.size() - 1] == '.')
        return true;

    // The local scheme that serves the start page, whatever its host and path.
    if (target.scheme == TANDREL_LOCAL_SCHEME)
        return true;

    // The base URL: the target's text begins with it and the origins match.
    // Both are compared as written; the base URL is nobody's to normalise.
    if (policy.base_origin && target_href.starts_with(policy.base_url) && same_origin(*policy.base_origin, target))
        return true;

    return false;
}

shell::NavigationHook navigation_guard(std::string base_url)
{
    return [policy = make_navigation_policy(std::move(base_url))](
               shell::Window const&, weburl::Url const& target, std::string_view target_href) {
        if (navigation_allowed(policy, target, target_href))
            return true;
        shell::write_diagnostic_line("[nav-guard] blocked: ", target_href);
        return false;
    };
}

}
