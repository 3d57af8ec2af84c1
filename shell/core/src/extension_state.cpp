#include <shell/extension_state.h>

#include <algorithm>
#include <mutex>

#include "app_state.h"

namespace shell {

base::Result<> set_extension_state(AppHandle const& app, std::string_view extension, std::any state)
{
    auto& core = *app.state();
    bool registered = std::ranges::any_of(core.extensions, [&](Extension const& e) { return e.name == extension; });
    if (!registered)
        return base::fail("no extension named \"" + std::string(extension) + "\"");
    std::scoped_lock lock(core.extension_states_mutex);
    core.extension_states.insert_or_assign(std::string(extension), std::move(state));
    return {};
}

std::any extension_state_slot(AppHandle const& app, std::string_view extension)
{
    auto& core = *app.state();
    std::scoped_lock lock(core.extension_states_mutex);
    auto found = core.extension_states.find(extension);
    return found == core.extension_states.end() ? std::any() : found->second;
}

}
