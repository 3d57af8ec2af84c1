// Navigations of a window: its configured address, and the hooks that judge each one.
#include <shell/local_scheme/local_scheme.h>
#include <weburl/url.h>

#include "app_state.h"

namespace shell {

std::string resolve_window_url(std::string_view local_scheme, std::string_view configured)
{
    if (auto absolute = weburl::parse(configured))
        return absolute->href();
    while (configured.starts_with('/'))
        configured.remove_prefix(1);
    return local_origin(local_scheme) + "/" + std::string(configured);
}

bool navigation_allowed(AppState& app, std::shared_ptr<CoreWindow> const& window, std::string_view url_text)
{
    // The hooks judge parsed URLs; the web view hands us its own normalised
    // text, so a failure here means a URL no hook could judge.
    auto url = weburl::parse(url_text);
    if (!url)
        return false;
    auto href = url->href();
    Window handle(window);
    for (auto const& extension : app.extensions) {
        if (extension.on_navigation && !extension.on_navigation(handle, *url, href))
            return false;
    }
    return true;
}

}
