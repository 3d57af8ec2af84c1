/*
 * Sorts the outcome of a page load into a kind of failure, or into nothing when the error view
 * should stay away. Errors are judged by domain first and by code within it, and commits by
 * scheme, certificate and status. The resulting kind selects the fixed English text that describe
 * returns.
 */
#include "load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace shell {

static std::optional<LoadFailure> classify_io_error(int code)
{
    switch (code) {
    case G_IO_ERROR_CANCELLED:
        // A cancelled load was stopped, not broken, so it must not bring up the error view.
        return std::nullopt;
    case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::refused;
    case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::timed_out;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::offline;
    default:
        return LoadFailure::other;
    }
}

std::optional<LoadFailure> classify_load_error(GError const* error)
{
    // A failure reported without details still counts as one.
    if (!error)
        return LoadFailure::other;
    // Error domains are quarks assigned at run time, so they are compared one by one and cannot be
    // switch cases.
    auto domain = error->domain;
    // Refused by a navigation hook, turned into a download, or left for the
    // page's own plug-ins: the web view stays where it was.
    if (domain == WEBKIT_POLICY_ERROR || domain == WEBKIT_PLUGIN_ERROR || domain == WEBKIT_DOWNLOAD_ERROR)
        return std::nullopt;
    if (domain == WEBKIT_NETWORK_ERROR)
        return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? std::nullopt : std::optional(LoadFailure::other);
    if (domain == G_IO_ERROR)
        return classify_io_error(error->code);
    // A temporary lookup failure is read as having no network; other resolver errors blame the
    // name.
    if (domain == G_RESOLVER_ERROR)
        return error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE ? LoadFailure::offline : LoadFailure::no_such_host;
    if (domain == G_TLS_ERROR)
        return LoadFailure::insecure;
    return LoadFailure::other;
}

std::optional<LoadFailure> classify_commit(std::string_view scheme, bool has_certificate, unsigned status)
{
    // All three must hold: https without a certificate but with status 200 is a page, and so is
    // http with status 0.
    if (scheme == "https" && !has_certificate && status == 0)
        return LoadFailure::insecure;
    return std::nullopt;
}

LoadFailureText describe(LoadFailure failure)
{
    // There is no default, so compilers can warn when a new kind lacks its text; it would get the
    // general words below.
    switch (failure) {
    case LoadFailure::offline:
        return { "You are offline", "This computer is not connected to a network. The page loads again once it is." };
    case LoadFailure::refused:
        return { "The service is not answering", "The server refused the connection. It may be down for a moment." };
    case LoadFailure::no_such_host:
        return { "The service cannot be found",
            "The server's name could not be looked up. Check the network connection." };
    case LoadFailure::timed_out:
        return { "The service is taking too long", "The server did not answer in time." };
    case LoadFailure::insecure:
        return { "The connection is not secure",
            "The server's certificate could not be verified, so the page was not loaded. Someone may be trying to "
            "read or change what is sent." };
    case LoadFailure::other:
        break;
    }
    return { "The page could not be loaded", "The connection to the server failed." };
}

}
