// Serving the embedded assets under the local scheme.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <shell/local_scheme/assets.h>

namespace shell {

// The origin of the local scheme's pages: "<scheme>://localhost".
inline std::string local_origin(std::string_view scheme) { return std::string(scheme) + "://localhost"; }

struct LocalResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;

    std::string_view header(std::string_view name) const;
};

// Supplies one nonce per call. The default reads eight bytes from the operating
// system's entropy source and writes them as an unsigned decimal number.
using NonceSource = std::function<std::string()>;
std::string random_nonce();

struct LocalSchemeSettings {
    std::string_view csp;  // the configured policy
    bool disable_csp_additions = false;
    std::vector<std::pair<std::string, std::string>> extra_csp_sources;  // directive, source; appended unless present
    std::string_view local_scheme;                                       // the application's (see ShellNames)
};

// Answers one request of the local scheme from the embedded assets.
LocalResponse serve_local_request(
    std::string_view request_url, EmbeddedAssets const&, LocalSchemeSettings const&, NonceSource const& = random_nonce);

// Completes the configured policy for an HTML page: replaces the nonce tokens in
// `html` with fresh nonces and adds them and the page's hash sources to the policy.
std::string complete_csp(
    std::string_view csp, std::string& html, std::vector<CspHash> const& hashes, NonceSource const& = random_nonce);

// Adds each (directive, source) to the policy unless the directive already lists
// that source; a missing directive is added. The result is written out anew.
std::string add_csp_sources(std::string_view csp, std::vector<std::pair<std::string, std::string>> const& sources);

// The media type of a local response: from the content's signature, else from
// the path's file extension, else HTML.
std::string_view local_media_type(std::string_view path, std::string_view content);

}
