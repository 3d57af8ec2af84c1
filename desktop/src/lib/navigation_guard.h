// The host-side navigation policy: keeps web views on the service's pages, the
// local start page and the base URL's origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <shell/app.h>
#include <weburl/url.h>

namespace desktop {

struct NavigationPolicy {
    std::string base_url;
    // The base URL's origin, worked out once; absent when the base URL does not
    // parse or its origin is opaque, in which case the base URL admits nothing.
    std::optional<weburl::Origin> base_origin;
};

NavigationPolicy make_navigation_policy(std::string base_url);

// The decision alone, without the diagnostic line. Allocates nothing for a
// target it allows, except for a blob URL admitted by the base URL rule.
bool navigation_allowed(NavigationPolicy const&, weburl::Url const& target, std::string_view target_href);

// The navigation hook of the "navigation-guard" extension: takes the base URL
// over, and writes "[nav-guard] blocked: <target>" for each refusal.
shell::NavigationHook navigation_guard(std::string base_url);

}
