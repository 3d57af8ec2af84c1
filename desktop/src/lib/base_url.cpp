#include "base_url.h"

#include <cstdlib>

#include <weburl/utf8.h>

#include "service.h"

namespace desktop {

std::string base_url()
{
    if (char const* value = std::getenv("TANDREL_BASE_URL"); value && weburl::is_valid_utf8(value))
        return value;
    return std::string(default_base_url);
}

}
