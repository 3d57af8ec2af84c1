/*
 * Splits a request's kind into devices and decides on it; a page without the permissions is denied
 * before its kind is looked at.
 */
#include "permission_decision.h"

namespace shell {

std::vector<std::string> requested_devices(std::string_view kind)
{
    if (kind == "camera and microphone")
        return { "camera", "microphone" };
    return { std::string(kind) };
}

PermissionDecision decide_permission(std::string_view kind, bool holds)
{
    if (!holds)
        return PermissionDecision::deny;
    if (kind == "microphone" || kind == "camera" || kind == "camera and microphone")
        return PermissionDecision::ask;
    return PermissionDecision::allow;
}

}
