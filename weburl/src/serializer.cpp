// The URL serializer (https://url.spec.whatwg.org/#url-serializing) and the URL
// API's getters (https://url.spec.whatwg.org/#api).
#include <weburl/url.h>

namespace weburl {

namespace {

// https://url.spec.whatwg.org/#url-path-serializer
void append_path(std::string& output, Url const& url)
{
    // An opaque path is written as it is, with no slash added. Otherwise each segment brings its
    // own slash: an empty list gives "", a single empty segment gives "/".
    if (url.has_opaque_path) {
        output += url.opaque_path;
        return;
    }
    for (auto const& segment : url.path) {
        output += '/';
        output += segment;
    }
}

}

std::string serialize(Url const& url, bool exclude_fragment)
{
    std::string output;
    // Only a starting size: credentials and path segments are not counted, and the string grows as
    // needed.
    output.reserve(url.scheme.size() + (url.host ? url.host->size() : 0) + 16 + url.opaque_path.size()
        + (url.query ? url.query->size() : 0) + (url.fragment ? url.fragment->size() : 0));
    output += url.scheme;
    output += ':';
    if (url.host) {
        output += "//";
        if (url.includes_credentials()) {
            output += url.username;
            // An empty password drops its colon too, giving "user@" instead of "user:@".
            if (!url.password.empty()) {
                output += ':';
                output += url.password;
            }
            output += '@';
        }
        output += *url.host;
        if (url.port) {
            output += ':';
            output += std::to_string(*url.port);
        }
    }
    // Keeps a path starting with "//" from reading as an authority.
    if (!url.host && !url.has_opaque_path && url.path.size() > 1 && url.path[0].empty())
        output += "/.";
    // Without a host, the segments "" and "a" come out as "/.//a". The "/." is added outside
    // append_path(), so pathname() still returns "//a".
    append_path(output, url);
    // A query that is present but empty keeps its '?' here, whereas search() returns "" for it.
    // The fragment and hash() differ in the same way.
    if (url.query) {
        output += '?';
        output += *url.query;
    }
    if (!exclude_fragment && url.fragment) {
        output += '#';
        output += *url.fragment;
    }
    return output;
}

std::string Url::href() const { return serialize(*this); }

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_and_port() const
{
    // Without a host the port is left out as well.
    if (!host)
        return "";
    if (!port)
        return *host;
    return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::port_text() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const
{
    std::string output;
    append_path(output, *this);
    return output;
}

std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

std::string Url::origin_text() const { return serialize(origin(*this)); }

}
