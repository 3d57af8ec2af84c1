/*
 * Tells which URL schemes are special and what their default ports are. Names are compared
 * exactly, so they must be in lower case and without the colon.
 */
#include <weburl/url.h>

namespace weburl {

bool is_special_scheme(std::string_view scheme)
{
    using namespace std::string_view_literals;
    switch (scheme.size()) {
    case 2:
        return scheme == "ws"sv;
    case 3:
        return scheme == "wss"sv || scheme == "ftp"sv;
    case 4:
        return scheme == "http"sv || scheme == "file"sv;
    case 5:
        return scheme == "https"sv;
    default:
        return false;
    }
}

std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    using namespace std::string_view_literals;
    if (scheme == "https"sv || scheme == "wss"sv)
        return 443;
    if (scheme == "http"sv || scheme == "ws"sv)
        return 80;
    if (scheme == "ftp"sv)
        return 21;
    // Also the answer for "file", which is special but has no default port.
    return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

}
