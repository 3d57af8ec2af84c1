// Init records for the URL Pattern tests.
#pragma once

#include <string>

#include <weburl/url_pattern.h>

// An init record with only its pathname.
inline weburl::UrlPatternInit pathname(std::string text)
{
    weburl::UrlPatternInit init;
    init.pathname = std::move(text);
    return init;
}
