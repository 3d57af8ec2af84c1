// Files dragged over a window: which pages may have them, and the events the
// page's listeners hear.
#include <shell/access/page_call.h>
#include <shell/backend/app_core.h>
#include <shell/file_drag.h>
#include <shell/local_scheme/local_scheme.h>
#include <shell/page_events.h>
#include <weburl/url.h>

#include "app_state.h"

namespace shell {

bool AppCore::page_takes_files(WindowRecord const& window, std::string_view url) const
{
    auto const& context = app_.context;
    auto const& grant = window.config.files_grant;
    if (!window.config.drag_drop_enabled || grant.empty() || context.config.names.file_scheme.empty())
        return false;
    auto parsed = weburl::parse(url);
    if (!parsed)
        return false;
    // The main frame's document has its URL's origin; one whose origin is
    // opaque all the same (served with a "sandbox" policy) is refused by the
    // page's half of the delivery.
    auto origin = is_local_page(url, context.access.local_scheme) ? local_origin(context.access.local_scheme)
                                                                  : parsed->origin_text();
    CallerPage const page { std::string(url), std::move(origin), true, window.label, window.label };
    return grant_covers(context.access, grant, resolve_caller(context.access, page));
}

void AppCore::files_dragged(std::shared_ptr<WindowRecord> const& window, FileDrag const& drag)
{
    if (app_.exit_requested || window->destroyed)
        return;
    auto payload = file_drag_payload(drag).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    emit_to_window_pages(AppHandle(app_.shared_from_this()), window->label, file_drag_event(drag.kind), payload);
}

}
