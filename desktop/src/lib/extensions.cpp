/*
 * Assembles the extensions registered at start-up and moves the base URL into the navigation
 * guard. The guard is built first, so its failure returns an error before any list exists.
 */
#include "extensions.h"

#include <link_opening/extension.h>
#include <updater/extension.h>
#include <window_state/extension.h>

#include "deep_link_extension.h"
#include "navigation_guard.h"

namespace desktop {

base::Result<shell::Extension> navigation_guard_extension(std::string base_url)
{
    shell::Extension draft;
    draft.name = "navigation-guard";
    // The hook parses the base URL once, here, and keeps the resulting policy for each later
    // navigation.
    draft.on_navigation = navigation_guard(std::move(base_url));
    return shell::build_extension(std::move(draft));
}

base::Result<std::vector<shell::Extension>> startup_extensions(std::string base_url)
{
    auto guard = navigation_guard_extension(std::move(base_url));
    if (!guard)
        return base::fail("the navigation-guard extension is not valid: " + guard.error().message);

    std::vector<shell::Extension> extensions;
    extensions.push_back(std::move(*guard));
    extensions.push_back(link_opening::extension());
    extensions.push_back(window_state::extension());
    extensions.push_back(deep_link_extension());
    extensions.push_back(updater::extension());
    return extensions;
}

}
