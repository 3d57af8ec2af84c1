// The page API scripts every page receives.
#include "app_state.h"

namespace shell {

// The context's scripts come first, then those of the extensions in order; an extension with an
// empty script adds nothing.
std::vector<std::string> page_api_scripts(AppState const& app)
{
    std::vector<std::string> scripts = app.context.page_api_scripts;
    for (auto const& extension : app.extensions) {
        if (!extension.page_api_script.empty())
            scripts.push_back(extension.page_api_script);
    }
    return scripts;
}

}
