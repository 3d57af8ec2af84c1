#include "permission_decision.h"

#include <algorithm>

namespace shell {

PermissionDecision decide_permission(std::string_view kind, bool service_page)
{
    if (!service_page)
        return PermissionDecision::deny;
    if (kind == "microphone" || kind == "camera" || kind == "camera and microphone")
        return PermissionDecision::ask;
    // As browsers allow it for the focused page; WebKit asks only on a user's gesture.
    if (kind == "clipboard")
        return PermissionDecision::allow;
    return PermissionDecision::deny;
}

bool is_service_page(AccessTable const& table, std::string_view window, std::string_view url)
{
    auto matches = match_remote_patterns(table, url);
    if (matches == 0)
        return false;
    auto admits = [&](AccessEntry const& entry) {
        if (!entry.remote || !(matches & (std::uint64_t { 1 } << *entry.remote)))
            return false;
        return std::ranges::any_of(entry.windows, [&](auto const& glob) { return glob_match(glob, window); });
    };
    return std::ranges::any_of(table.allowed, [&](auto const& key) { return std::ranges::any_of(key.second, admits); });
}

}
