#include "base_url.h"

#include <cstdlib>

#include <weburl/url.h>
#include <weburl/utf8.h>

#include "service.h"

namespace desktop {

std::string base_url()
{
    if (char const* value = std::getenv("TANDREL_BASE_URL"); value && weburl::is_valid_utf8(value))
        return value;
    return std::string(default_base_url);
}

std::optional<std::string> base_url_connect_source(std::string const& base)
{
    auto parsed = weburl::parse(base);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
        return std::nullopt;
    // The guard admits a page of the base URL only when its written form
    // starts with the base URL's text, as the base URL's own page would.
    if (!parsed->href().starts_with(base))
        return std::nullopt;
    return weburl::serialize(weburl::origin(*parsed));
}

}
