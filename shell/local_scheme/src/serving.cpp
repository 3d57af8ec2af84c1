// The local scheme: answers the main window's requests from the embedded assets.
#include <algorithm>
#include <array>

#include <ascii/ascii.h>
#include <shell/local_scheme/local_scheme.h>
#include <weburl/percent_encoding.h>
#include <weburl/utf8.h>

namespace shell {

namespace {

std::string asset_key(std::string_view candidate)
{
    return candidate.starts_with('/') ? std::string(candidate) : "/" + std::string(candidate);
}

}

std::string_view LocalResponse::header(std::string_view name) const
{
    auto found = std::ranges::find_if(
        headers, [name](auto const& header) { return ascii::equals_ignoring_case(header.first, name); });
    return found == headers.end() ? std::string_view {} : std::string_view(found->second);
}

LocalResponse serve_local_request(std::string_view request_url, EmbeddedAssets const& assets,
    LocalSchemeSettings const& settings, NonceSource const& make_nonce)
{
    // 1. The URL up to its query or fragment.
    auto text = request_url.substr(0, request_url.find_first_of("?#"));

    // 2. The path is what follows the local origin.
    auto origin = local_origin(settings.local_scheme);
    std::string_view raw_path;
    if (text.starts_with(origin))
        raw_path = text.substr(origin.size());

    // 3. One trailing "/" goes; the rest is percent-decoded, invalid UTF-8 replaced.
    if (raw_path.ends_with('/'))
        raw_path.remove_suffix(1);
    auto path = weburl::to_valid_utf8(weburl::percent_decode(raw_path));

    // 4. The start page for an empty path; otherwise the path without its leading character.
    if (path.empty())
        path = "index.html";
    else
        path.erase(0, 1);

    // 5. The first candidate that names an asset.
    std::array candidates { path, path + ".html", path + "/index.html", std::string("index.html") };
    std::string served_key;
    std::optional<std::string> content;
    for (auto const& candidate : candidates) {
        served_key = asset_key(candidate);
        if ((content = assets.get(served_key)))
            break;
    }

    // 6. Nothing at all: only possible with an empty table.
    if (!content) {
        return LocalResponse {
            .status = 500,
            .headers = { { "Access-Control-Allow-Origin", origin }, { "Content-Type", "text/plain" } },
            .body = "asset not found: " + path,
        };
    }

    // 7. HTML pages get their nonces and the completed policy.
    std::optional<std::string> policy;
    if (served_key.ends_with(".html")) {
        *content = weburl::to_valid_utf8(*content);
        auto configured = settings.extra_csp_sources.empty()
            ? std::string(settings.csp)
            : add_csp_sources(settings.csp, settings.extra_csp_sources);
        if (settings.disable_csp_additions)
            policy = std::move(configured);
        else
            policy = complete_csp(configured, *content, assets.csp_hashes(served_key), make_nonce);
    }

    // 8 and 9.
    LocalResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::move(origin));
    response.headers.emplace_back("Content-Type", local_media_type(path, *content));
    if (policy && !policy->empty())
        response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
    response.body = std::move(*content);
    return response;
}

}
