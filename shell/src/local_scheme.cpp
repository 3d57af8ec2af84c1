// The local scheme: answers the main window's requests from the embedded assets.
#include <shell/local_scheme.h>

#include <algorithm>
#include <array>

namespace shell {

namespace {

// Writes one code point as one to four UTF-8 bytes. Surrogates and values above 0x10FFFF are not
// checked for here, so the caller must pass a valid code point, as utf8_lossy does through its
// byte boundaries.
void append_code_point(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        // U+00E9 goes out as C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

constexpr char32_t replacement_character = 0xFFFD;

// UTF-8 decode with replacement: each maximal invalid subpart becomes U+FFFD.
// https://encoding.spec.whatwg.org/#utf-8-decoder
std::string utf8_lossy(std::string_view bytes)
{
    std::string out;
    // Only a starting size: a single invalid byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    char32_t code_point = 0;
    int bytes_needed = 0;
    int bytes_seen = 0;
    // The range allowed for the next continuation byte. It is narrower than 80 to BF only directly
    // after the lead bytes E0, ED, F0 and F4.
    std::uint8_t lower_boundary = 0x80;
    std::uint8_t upper_boundary = 0xBF;

    // The header has no increment because a byte that breaks a sequence is looked at a second
    // time, as a possible lead byte.
    for (std::size_t i = 0; i < bytes.size();) {
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (bytes_needed == 0) {
            ++i;
            if (byte <= 0x7F) {
                out += static_cast<char>(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytes_needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // E0 followed by less than A0 would be an overlong form of a code point below
                // 0x800.
                if (byte == 0xE0)
                    lower_boundary = 0xA0;
                // ED followed by A0 or more would encode a surrogate, starting at D800.
                if (byte == 0xED)
                    upper_boundary = 0x9F;
                bytes_needed = 2;
                code_point = byte & 0xF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // The same two limits for four bytes: F0 below 90 would be overlong, and F4 above
                // 8F would pass 10FFFF.
                if (byte == 0xF0)
                    lower_boundary = 0x90;
                if (byte == 0xF4)
                    upper_boundary = 0x8F;
                bytes_needed = 3;
                code_point = byte & 0x7;
            } else {
                // Reached by a stray continuation byte and by C0, C1 and F5 to FF, which start no
                // valid sequence.
                append_code_point(out, replacement_character);
            }
            continue;
        }
        // For E2 82 41 the 41 fails here: one U+FFFD replaces the two bytes before it, then 41 is
        // read again as "A". With bytes_needed back at zero the next round must consume it, so the
        // loop cannot stall.
        if (byte < lower_boundary || byte > upper_boundary) {
            // The byte is not consumed: it may start the next sequence.
            code_point = 0;
            bytes_needed = bytes_seen = 0;
            lower_boundary = 0x80;
            upper_boundary = 0xBF;
            append_code_point(out, replacement_character);
            continue;
        }
        ++i;
        lower_boundary = 0x80;
        upper_boundary = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++bytes_seen == bytes_needed) {
            append_code_point(out, code_point);
            code_point = 0;
            bytes_needed = bytes_seen = 0;
        }
    }
    // Input that ends inside a sequence gives one U+FFFD, however many of its bytes had arrived.
    if (bytes_needed != 0)
        append_code_point(out, replacement_character);
    return out;
}

// Returns -1 for a character that is no hex digit, so callers must test the sign before using the
// value.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// https://url.spec.whatwg.org/#percent-decode: a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input)
{
    std::string bytes;
    bytes.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input: "%41" passes with 0 + 2 < 3, while a final "%4"
        // is copied as it is.
        if (input[i] == '%' && i + 2 < input.size()) {
            auto high = hex_value(input[i + 1]);
            auto low = hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2F" becomes 2 * 16 + 15 = 47, a "/". The result is not scanned again, so
                // "%2541" yields "%41".
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += input[i];
    }
    return bytes;
}

// Table keys are looked up with a leading "/", which the request path has lost by the time it
// becomes a candidate.
std::string asset_key(std::string_view candidate)
{
    return candidate.starts_with('/') ? std::string(candidate) : "/" + std::string(candidate);
}

// Only A to Z are folded, so other bytes must match exactly; different lengths compare unequal.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

}

// The first match wins. A missing header and an empty one both read as an empty view, and the view
// points into this response, so it must not outlive it.
std::string_view LocalResponse::header(std::string_view name) const
{
    auto found = std::ranges::find_if(headers, [name](auto const& header) { return equal_ignoring_ascii_case(header.first, name); });
    return found == headers.end() ? std::string_view {} : std::string_view(found->second);
}

LocalResponse serve_local_request(std::string_view request_url, EmbeddedAssets const& assets,
    LocalSchemeSettings const& settings, NonceSource const& make_nonce)
{
    // 1. The URL up to its query or fragment.
    auto text = request_url.substr(0, request_url.find_first_of("?#"));

    // 2. The path is what follows the local origin.
    std::string_view raw_path;
    // A URL with another origin leaves raw_path empty and so gets the start page.
    if (text.starts_with(local_origin))
        raw_path = text.substr(local_origin.size());

    // 3. One trailing "/" goes; the rest is percent-decoded, invalid UTF-8 replaced.
    if (raw_path.ends_with('/'))
        raw_path.remove_suffix(1);
    // Percent-decoding comes first because escapes stand for bytes: "%C3%A9" only forms one
    // character once both are decoded. A trailing "%2F" survives, as the slash was removed before
    // decoding.
    auto path = utf8_lossy(percent_decode(raw_path));

    // 4. The start page for an empty path; otherwise the path without its leading character.
    if (path.empty())
        path = "index.html";
    else
        path.erase(0, 1);

    // 5. The first candidate that names an asset.
    std::array candidates { path, path + ".html", path + "/index.html", std::string("index.html") };
    std::string served_key;
    std::optional<std::string> content;
    // For "docs" the keys are /docs, /docs.html, /docs/index.html and /index.html. served_key
    // keeps the one that hit, which the page check and the hash lookup below rely on.
    for (auto const& candidate : candidates) {
        served_key = asset_key(candidate);
        if ((content = assets.get(served_key)))
            break;
    }

    // 6. Nothing at all: only possible with an empty table.
    if (!content) {
        return LocalResponse {
            .status = 500,
            .headers = { { "Access-Control-Allow-Origin", std::string(local_origin) }, { "Content-Type", "text/plain" } },
            .body = "asset not found: " + path,
        };
    }

    // 7. HTML pages get their nonces and the completed policy.
    std::optional<std::string> policy;
    // The text is repaired before the policy is completed, since complete_csp then edits this same
    // string in place.
    if (served_key.ends_with(".html")) {
        *content = utf8_lossy(*content);
        auto configured = settings.extra_csp_sources.empty() ? std::string(settings.csp)
                                                             : add_csp_sources(settings.csp, settings.extra_csp_sources);
        // With additions disabled, complete_csp is not called, so nonce tokens in the page are
        // left unreplaced.
        if (settings.disable_csp_additions)
            policy = std::move(configured);
        else
            policy = complete_csp(configured, *content, assets.csp_hashes(served_key), make_nonce);
    }

    // 8 and 9.
    LocalResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", local_origin);
    // Uses the requested path, not served_key: "about" answered by /about.html has no extension
    // and falls back to text/html. It must run before the content is moved into the body.
    response.headers.emplace_back("Content-Type", local_media_type(path, *content));
    if (policy && !policy->empty())
        response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
    response.body = std::move(*content);
    return response;
}

}
