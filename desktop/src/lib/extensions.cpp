#include "extensions.h"

#include <link_opening/extension.h>
#include <window_state/extension.h>

#include "deep_link_extension.h"
#include "navigation_guard.h"

#if __has_include(<updater/extension.h>)
#    include <updater/extension.h>
#    define TANDREL_HAS_UPDATER 1
#endif

namespace desktop {

namespace {

shell::Extension updater_extension()
{
#ifdef TANDREL_HAS_UPDATER
    return updater::extension();
#else
    // Stands in for the updater until it is built, so the order stays fixed.
    shell::Extension extension;
    extension.name = "updater";
    return extension;
#endif
}

}

shell::Result<shell::Extension> navigation_guard_extension(std::string base_url)
{
    shell::Extension draft;
    draft.name = "navigation-guard";
    draft.on_navigation = navigation_guard(std::move(base_url));
    return shell::build_extension(std::move(draft));
}

shell::Result<std::vector<shell::Extension>> startup_extensions(std::string base_url)
{
    auto guard = navigation_guard_extension(std::move(base_url));
    if (!guard)
        return shell::fail("the navigation-guard extension is not valid: " + guard.error().message);

    std::vector<shell::Extension> extensions;
    extensions.push_back(std::move(*guard));
    extensions.push_back(link_opening::extension());
    extensions.push_back(window_state::extension());
    extensions.push_back(deep_link_extension());
    extensions.push_back(updater_extension());
    return extensions;
}

}
