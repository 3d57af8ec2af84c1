// https://url.spec.whatwg.org/#concept-url-origin
#include <weburl/url.h>

namespace weburl {

Origin origin(Url const& url)
{
    if (url.scheme == "blob") {
        // A blob URL's origin is that of the URL in its path, for web schemes only.
        auto path_url = parse(url.pathname());
        if (path_url && (path_url->scheme == "http" || path_url->scheme == "https"))
            return origin(*path_url);
        return {};
    }
    if (url.scheme == "ftp" || url.scheme == "http" || url.scheme == "https" || url.scheme == "ws"
        || url.scheme == "wss")
        return Origin { .opaque = false, .scheme = url.scheme, .host = url.host.value_or(""), .port = url.port };
    // file: and every other scheme get an opaque origin.
    return {};
}

// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string serialize(Origin const& origin)
{
    if (origin.opaque)
        return "null";
    std::string output = origin.scheme + "://" + origin.host;
    if (origin.port)
        output += ":" + std::to_string(*origin.port);
    return output;
}

}
