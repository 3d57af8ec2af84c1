// The content security policy the configuration lists, with the default
// service domain: the one copy the tests compare against.
#pragma once

#include <string_view>

inline constexpr std::string_view configured_policy =
    "default-src 'self' https://*.tandrel.app https://tandrel.app; "
    "script-src 'self' 'unsafe-inline' https://*.tandrel.app https://tandrel.app https://www.googletagmanager.com "
    "https://www.google-analytics.com; "
    "style-src 'self' 'unsafe-inline' https://*.tandrel.app https://tandrel.app https://fonts.bunny.net; "
    "font-src 'self' https://fonts.bunny.net data:; "
    "img-src 'self' https: data: blob:; "
    "connect-src 'self' https://*.tandrel.app https://tandrel.app wss://*.tandrel.app https://www.google-analytics.com "
    "https://sentry.io https://*.sentry.io; "
    "media-src 'self' https: blob:; "
    "frame-src 'self' https://*.tandrel.app;";
