// Where the hosted service lives.
#pragma once

#include <string>

namespace desktop {

// TANDREL_BASE_URL when it is set to valid UTF-8 (used exactly as given: not
// trimmed, not checked, slashes untouched, possibly empty), else the service's
// public HTTPS origin. Reads the environment on every call.
std::string base_url();

}
