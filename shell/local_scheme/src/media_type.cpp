// The media type of a local response.
// Signatures follow https://mimesniff.spec.whatwg.org/#identifying-a-resource-with-an-unknown-mime-type
#include <algorithm>
#include <array>
#include <optional>

#include <ascii/ascii.h>
#include <shell/local_scheme/local_scheme.h>

namespace shell {

namespace {

// "The HTML signature": one of these tags, after leading white space, ending in a space or ">".
bool has_html_signature(std::string_view content)
{
    // The order of the tags doesn't matter, because the byte after a tag must be a space or ">":
    // "<body>" fails "<b" at its "o" and matches "<body".
    static constexpr std::array tags { "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font",
        "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<!--" };
    // For content that is empty or all white space, `start` equals the size; `substr` accepts that
    // and yields an empty view, which matches no tag.
    auto start = std::ranges::find_if_not(content, ascii::is_whitespace) - content.begin();
    auto rest = content.substr(static_cast<std::size_t>(start));
    return std::ranges::any_of(tags, [rest](std::string_view tag) {
        // The size test must come before the index, and it means that content ending right after a
        // tag name doesn't count as HTML.
        return ascii::starts_with_ignoring_case(rest, tag) && rest.size() > tag.size()
            && (rest[tag.size()] == ' ' || rest[tag.size()] == '>');
    });
}

// Returns views of string literals, so the result may outlive `content`.
std::optional<std::string_view> sniff(std::string_view content)
{
    struct Signature {
        std::string_view bytes;
        std::string_view media_type;
    };
    using namespace std::string_view_literals;
    // The `sv` suffix keeps the NUL bytes. Built from a plain literal, "\0\0\1\0" would become an
    // empty view, which every content starts with.
    static constexpr std::array signatures {
        Signature { "\x89PNG\r\n\x1a\n"sv, "image/png"sv },
        Signature { "\xff\xd8\xff"sv, "image/jpeg"sv },
        Signature { "GIF87a"sv, "image/gif"sv },
        Signature { "GIF89a"sv, "image/gif"sv },
        Signature { "%PDF-"sv, "application/pdf"sv },
        Signature { "\0\0\1\0"sv, "image/vnd.microsoft.icon"sv },
        Signature { "wOFF"sv, "font/woff"sv },
        Signature { "wOF2"sv, "font/woff2"sv },
        Signature { "\0asm"sv, "application/wasm"sv },
        Signature { "\x1f\x8b\x08"sv, "application/gzip"sv },
        Signature { "PK\3\4"sv, "application/zip"sv },
    };
    for (auto const& signature : signatures)
        if (content.starts_with(signature.bytes))
            return signature.media_type;
    // Bytes 4 to 7 hold the RIFF length and are skipped. Other RIFF files don't match here and go
    // on to the later checks. The size test also keeps `substr` from throwing on short content.
    if (content.size() >= 12 && content.starts_with("RIFF") && content.substr(8, 4) == "WEBP")
        return "image/webp";
    if (content.size() >= 12 && content.substr(4, 4) == "ftyp")
        return "video/mp4";
    if (has_html_signature(content))
        return "text/html";
    return std::nullopt;
}

std::string_view from_extension(std::string_view path)
{
    // Without a "/", `npos + 1` wraps to 0 and the whole path is the name. Cutting the directories
    // off first keeps their dots out: "v1.2/about" has no extension.
    auto name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return "text/html";
    // Lower-cased in a copy, as the table is matched exactly: "LOGO.SVG" finds "svg". A name
    // ending in "." gives an empty extension, which has no entry.
    std::string extension(name.substr(dot + 1));
    std::ranges::transform(extension, extension.begin(), ascii::to_lower);

    struct Entry {
        std::string_view extension;
        std::string_view media_type;
    };
    static constexpr std::array table {
        Entry { "css", "text/css" },
        Entry { "less", "text/css" },
        Entry { "sass", "text/css" },
        Entry { "scss", "text/css" },
        Entry { "styl", "text/css" },
        Entry { "csv", "text/csv" },
        Entry { "html", "text/html" },
        Entry { "htm", "text/html" },
        Entry { "ico", "image/vnd.microsoft.icon" },
        Entry { "js", "text/javascript" },
        Entry { "mjs", "text/javascript" },
        Entry { "json", "application/json" },
        Entry { "jsonld", "application/ld+json" },
        Entry { "mp4", "video/mp4" },
        Entry { "rtf", "application/rtf" },
        Entry { "svg", "image/svg+xml" },
        Entry { "txt", "text/plain" },
    };
    auto entry = std::ranges::find(table, std::string_view(extension), &Entry::extension);
    return entry == table.end() ? "text/html" : entry->media_type;
}

}

// `serve_local_request` passes the requested path, not the key of the asset it found. When
// "app.js" is absent and index.html is served instead, a leading "<!doctype html>" therefore still
// yields HTML, not JavaScript.
std::string_view local_media_type(std::string_view path, std::string_view content)
{
    // Plain text has no signature, so text files fall through to their extension too.
    if (auto sniffed = sniff(content))
        return *sniffed;
    return from_extension(path);
}

}
