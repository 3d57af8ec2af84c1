// Why a page could not load, told apart from loads that merely stopped, in
// the words the window's error view says it with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

namespace shell {

enum class LoadFailure {
    offline,       // no network, or no route to the server
    refused,       // the server's machine answered, but nothing listens there
    no_such_host,  // the server's name does not resolve
    timed_out,     // the server did not answer in time
    insecure,      // the server's certificate did not verify
    other,         // any other failure of the connection or the server
};

// What a main-frame load's error means. Nothing for a load that stopped
// without failing: one that a newer load replaced, that a navigation hook
// refused, or that became a download.
std::optional<LoadFailure> classify_load_error(GError const*);

// What a committed main-frame page means, from its address's scheme, whether
// its main resource came with a certificate and the response's HTTP status.
// WebKit now and then reports a certificate failure of a load that moved to
// a new web process as a cancelled load, then commits an empty document of no
// response (status 0) under the failed address: an HTTPS page without a
// certificate and without a response is that failure. Nothing for a page.
std::optional<LoadFailure> classify_commit(std::string_view scheme, bool has_certificate, unsigned status);

// The error view's heading and the sentence under it.
struct LoadFailureText {
    std::string heading;
    std::string explanation;
};
LoadFailureText describe(LoadFailure);

}
