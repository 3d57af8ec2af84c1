// Who calls: the calling frame as the access check sees it.
#include <shell/access/page_call.h>
#include <shell/local_scheme/local_scheme.h>
#include <weburl/url.h>

namespace shell {

static bool is_local_url(weburl::Url const& url, std::string_view local_scheme)
{
    return !local_scheme.empty() && url.scheme == local_scheme && url.host && *url.host == "localhost";
}

bool is_local_page(std::string_view url, std::string_view local_scheme)
{
    auto parsed = weburl::parse(url);
    return parsed && is_local_url(*parsed, local_scheme);
}

Caller resolve_caller(AccessTable const& table, CallerPage const& page)
{
    Caller caller { page.window, page.webview, false, 0 };
    auto url = weburl::parse(page.url);
    if (!url)
        return caller;
    // URLs of a non-special scheme have an opaque origin, while WebKit gives
    // the registered local scheme its own: the local origin. Only the top
    // frame counts, so the start page framed by any page gets nothing.
    if (is_local_url(*url, table.local_scheme)) {
        caller.local = page.main_frame && page.origin == local_origin(table.local_scheme);
        return caller;
    }
    // A document with an opaque origin (a sandboxed frame, a page served
    // with a "sandbox" policy) gets nothing, whatever its URL; so does one
    // whose origin is not its URL's, such as about:blank with its parent's.
    if (page.origin == "null" || page.origin != url->origin_text())
        return caller;
    caller.remote_matches = match_remote_patterns(table, page.url);
    return caller;
}

}
