// The update component's HTTP client, on libcurl: https only (redirects too),
// TLS always verified, at most ten redirects, a fixed User-Agent, the usual
// proxy environment variables, the transfer limits of the settings, and an end
// within a second when the settings' cancellation is raised. A new client is
// made for every request.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <updater/update_error.h>
#include <updater/update_record.h>

namespace updater {

struct ResponseHead {
    long status = 0;
    Headers headers;
};

struct GetRequest {
    std::string url;
    RequestSettings settings;  // headers, time-out, proxy
    // Called once when the status and headers have arrived; returning false stops the transfer.
    std::function<bool(ResponseHead const&)> on_head;
    // Called for each piece of the body; returning false stops the transfer.
    std::function<bool(std::span<char const>)> on_chunk;
};

// Performs one GET. Fails (with the HTTP client's message, kind Network) when no
// response arrives or the body cannot be read; any status is a success here.
// A URL or redirect that is not https fails with kind InsecureTransportProtocol,
// a raised cancellation with kind Cancelled.
UpdateResult<ResponseHead> http_get(GetRequest const&);

// "404 Not Found" and the like.
std::string status_with_reason(long status);

}
