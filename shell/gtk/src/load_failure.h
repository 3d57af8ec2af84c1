// Why a page could not load, told apart from loads that merely stopped, in
// the words the window's error view says it with.
#pragma once

#include <optional>
#include <string>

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

// The error view's heading and the sentence under it.
struct LoadFailureText {
    std::string heading;
    std::string explanation;
};
LoadFailureText describe(LoadFailure);

}
