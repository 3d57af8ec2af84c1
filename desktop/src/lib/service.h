// Build-time facts about the hosted service and this client.
#pragma once

#include <string_view>

#ifndef TANDREL_SERVICE_DOMAIN
#error "TANDREL_SERVICE_DOMAIN must name the service's registered domain"
#endif

namespace desktop {

// The registered domain of the hosted service, in lower case.
inline constexpr std::string_view service_domain = TANDREL_SERVICE_DOMAIN;

// The service's public HTTPS origin: no port, no path, no trailing slash.
inline constexpr std::string_view default_base_url = "https://" TANDREL_SERVICE_DOMAIN;

}
