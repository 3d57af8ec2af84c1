// Serving the embedded assets under the local scheme.
#include <shell/local_scheme/local_scheme.h>

#include <list>
#include <regex>

#include <gtest/gtest.h>

#include "../../support/configured_policy.h"
#include "counting_nonces.h"

using namespace shell;

namespace {

// Brotli streams built from uncompressed meta-blocks (RFC 7932, section 9.2):
// real streams for the decoder without needing an encoder in the tests.
std::vector<std::uint8_t> brotli_stored(std::string_view data)
{
    std::vector<std::uint8_t> bytes;
    std::size_t bit = 0;
    // Appends the low `count` bits of `value`, lowest bit first, as Brotli packs its fields. A new
    // zero byte is opened whenever the bit position reaches a multiple of 8, so fields may
    // straddle bytes.
    auto put = [&](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit % 8 == 0)
                bytes.push_back(0);
            bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (bit % 8));
        }
    };
    // Moves on to the next byte boundary. The skipped bits stay zero, which Brotli requires of the
    // padding before uncompressed data.
    auto align = [&] { bit = bytes.size() * 8; };

    put(0, 1);  // window bits 16
    // Sixteen bits of length minus one reach 65535, so a block holds at most 65536 bytes. 200,000
    // bytes become three full blocks and one of 3,392. Empty data skips the loop and leaves just
    // the window bits and the empty last block.
    for (std::size_t at = 0; at < data.size(); at += 65536) {
        auto chunk = data.substr(at, 65536);
        put(0, 1);                                              // not the last meta-block
        put(0, 2);                                              // four nibbles of length
        put(static_cast<std::uint32_t>(chunk.size() - 1), 16);  // length - 1
        put(1, 1);                                              // uncompressed
        align();
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        bit = bytes.size() * 8;
    }
    put(1, 1);  // last
    put(1, 1);  // and empty
    return bytes;
}

// Owns the bytes that an EmbeddedAssets view points into.
struct AssetTable {
    // A list keeps its elements in place as it grows, so the views in `assets` and `pages` stay
    // valid; a vector would move short strings and leave them dangling. Moving the table keeps the
    // nodes too, but a copy would still point into the original.
    std::list<std::string> keys;
    std::list<std::vector<std::uint8_t>> blobs;
    std::vector<Asset> assets;
    std::list<std::vector<CspHash>> hash_lists;
    std::vector<PageHashes> pages;
    // These apply to every page, in addition to the page's own list.
    std::vector<CspHash> global;

    AssetTable& add(std::string key, std::string_view content)
    {
        return add_compressed(std::move(key), brotli_stored(content));
    }
    // Takes the bytes as already compressed and does not check them, so a test can store a stream
    // that will not decode.
    AssetTable& add_compressed(std::string key, std::vector<std::uint8_t> compressed)
    {
        // emplace_back returns the stored element, so the asset refers to what the table owns and
        // not to the arguments, which end with this call.
        assets.push_back({ keys.emplace_back(std::move(key)), blobs.emplace_back(std::move(compressed)) });
        return *this;
    }
    AssetTable& hashes(std::string key, std::vector<CspHash> list)
    {
        // The key is stored a second time, independent of add, so a page can have hashes whether
        // or not it has an asset.
        pages.push_back({ keys.emplace_back(std::move(key)), hash_lists.emplace_back(std::move(list)) });
        return *this;
    }
    // The result borrows from the table. It must not outlive it, and has to be taken again after
    // an add, which may reallocate the vectors.
    EmbeddedAssets view() const { return { assets, global, pages }; }
};

// The configured policy of the application with the default service domain.
constexpr std::string_view configured_csp = configured_policy;

constexpr std::string_view page_script_hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

std::string start_page()
{
    // The style has a nonce token and the script has none, so this one page needs both a nonce and
    // the hash registered for it.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><style nonce=\"" + std::string(style_nonce_token)
        + "\">body{}</style></head><body><script></script></body></html>\n";
}

AssetTable start_page_table()
{
    AssetTable table;
    table.add("/index.html", start_page()).hashes("/index.html", { { CspHashKind::Script, page_script_hash } });
    return table;
}

LocalSchemeSettings const settings { .csp = configured_csp, .extra_csp_sources = {}, .local_scheme = "tandrel-app" };

// The start page's policy: the configured one with the page's script hash and
// the load's style nonce added, sent without the final ";".
std::string const expected_start_page_csp = [] {
    // Cuts off the last character, which relies on the configured policy ending with a semicolon.
    std::string policy(configured_policy.substr(0, configured_policy.size() - 1));
    auto add_after = [&](std::string_view source, std::string_view added) {
        // Searching for the source together with its semicolon finds the place where it ends a
        // directive and skips uses in the middle of one. The addition goes in just before the
        // semicolon, so this works only while the named source stays last in its directive.
        policy.insert(policy.find(std::string(source) + ";") + source.size(), " " + std::string(added));
    };
    add_after("https://www.google-analytics.com", page_script_hash);  // script-src ends with it
    add_after("https://fonts.bunny.net", "'nonce-7'");                // style-src ends with it
    return policy;
}();

using Headers = std::vector<std::pair<std::string, std::string>>;

class StartPage : public testing::TestWithParam<char const*> { };

TEST_P(StartPage, IsServedWithTheCompletedPolicy)
{
    auto table = start_page_table();
    auto response = serve_local_request(GetParam(), table.view(), settings, counting_nonces(7));
    EXPECT_EQ(response.status, 200);
    // The headers are compared as an ordered list, so an extra header or a different order fails
    // as well.
    EXPECT_EQ(response.headers,
        (Headers { { "Access-Control-Allow-Origin", "tandrel-app://localhost" }, { "Content-Type", "text/html" },
            { "Content-Security-Policy", expected_start_page_csp } }));
    auto page = start_page();
    // One replacement is enough because the page holds a single token; the 7 is the first number
    // from counting_nonces(7).
    page.replace(page.find(style_nonce_token), style_nonce_token.size(), "7");
    EXPECT_EQ(response.body, page);
}

// All of these end at /index.html. Query and fragment are dropped, escapes are decoded (%65 is
// "e", %69 is "i"), and a path that matches nothing falls back to the start page instead of an
// error, even for a stylesheet or an image. Neither the scheme nor the host is checked, and an
// empty URL is served as well.
INSTANTIATE_TEST_SUITE_P(Urls, StartPage,
    testing::Values("tandrel-app://localhost", "tandrel-app://localhost/", "tandrel-app://localhost/index.html",
        "tandrel-app://localhost/index.html/", "tandrel-app://localhost/index", "tandrel-app://localhost/ind%65x.html",
        "tandrel-app://localhost/%69ndex.html", "tandrel-app://localhost/index.html?next=/x#top",
        "tandrel-app://localhost/?a#b", "tandrel-app://localhost#frag", "tandrel-app://localhost/no/such/page",
        "tandrel-app://localhost/no/such/page/", "tandrel-app://localhost/deep/a/b/c/d/e.css",
        "tandrel-app://localhost/logo.png", "tandrel-app://localhost/%FF%FE", "tandrel-app://localhost/%",
        "tandrel-app://localhost//", "https://tandrel.app/index.html", "other-scheme://localhost/x", ""));

// A table with more than the start page, to see each fallback at work.
AssetTable site()
{
    // Two keys are there for decoding. The one with U+FFFD can be reached by a path whose bytes
    // are not valid UTF-8, and the one with a literal %41 only if a path is decoded exactly once.
    AssetTable table;
    table.add("/index.html", "<!doctype html><title>start</title>")
        .add("/docs.html", "<html>docs</html>")
        .add("/guide/index.html", "<html>guide</html>")
        .add("/app.js", "console.log('<html>')")
        .add("/style.css", "body { color: red }")
        .add("/theme.scss", "$a: 1;")
        .add("/data.json", "{}")
        .add("/notes.txt", "plain words")
        .add("/readme", "plain words without an extension")
        .add("/logo.bin", "\x89PNG\r\n\x1a\nrest")
        .add("/caf\xc3\xa9.json", "[1]")
        .add("/a\xef\xbf\xbd.txt", "replaced")
        .add("/empty.html", "")
        .add("/%41.txt", "literal percent");
    return table;
}

struct Resolution {
    char const* path;
    char const* body;
    char const* media_type;
};

class Fallbacks : public testing::TestWithParam<Resolution> { };

TEST_P(Fallbacks, FindTheAsset)
{
    auto table = site();
    auto response =
        serve_local_request(local_origin("tandrel-app") + GetParam().path, table.view(), settings, counting_nonces(7));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, GetParam().body);
    // The name is given in lower case although the header is sent as Content-Type, so the lookup
    // must ignore case.
    EXPECT_EQ(response.header("content-type"), GetParam().media_type);
}

// A path is tried as it stands, with .html added, and as a directory with its index.html, before
// the start page is used: /docs finds /docs.html, /guide finds /guide/index.html, but /guide/other
// gets the root page. %FF turns into one replacement character and finds its key, while the three
// bytes %ED%A0%80 do not become a single one and fall back. /%2541.txt decodes to /%41.txt and is
// not decoded again.
INSTANTIATE_TEST_SUITE_P(Paths, Fallbacks,
    testing::Values(Resolution { "/docs.html", "<html>docs</html>", "text/html" },
        Resolution { "/docs", "<html>docs</html>", "text/html" },
        Resolution { "/docs/", "<html>docs</html>", "text/html" },
        Resolution { "/guide", "<html>guide</html>", "text/html" },
        Resolution { "/guide/", "<html>guide</html>", "text/html" },
        Resolution { "/guide/index.html", "<html>guide</html>", "text/html" },
        Resolution { "/guide/other", "<!doctype html><title>start</title>", "text/html" },
        Resolution { "/app.js", "console.log('<html>')", "text/javascript" },
        Resolution { "/style.css", "body { color: red }", "text/css" },
        Resolution { "/theme.scss", "$a: 1;", "text/css" }, Resolution { "/data.json", "{}", "application/json" },
        Resolution { "/notes.txt", "plain words", "text/plain" },
        Resolution { "/readme", "plain words without an extension", "text/html" },
        Resolution { "/logo.bin", "\x89PNG\r\n\x1a\nrest", "image/png" },
        Resolution { "/caf%C3%A9.json", "[1]", "application/json" },
        Resolution { "/caf%c3%a9.json", "[1]", "application/json" },
        Resolution { "/a%FF.txt", "replaced", "text/plain" }, Resolution { "/a%C3.txt", "replaced", "text/plain" },
        Resolution { "/a%ED%A0%80.txt", "<!doctype html><title>start</title>", "text/html" },
        Resolution { "/empty.html", "", "text/html" }, Resolution { "/%2541.txt", "literal percent", "text/plain" },
        Resolution { "/missing.css", "<!doctype html><title>start</title>", "text/html" }),
    [](auto const& info) { return "case_" + std::to_string(info.index); });

TEST(LocalScheme, OnlyHtmlPagesCarryThePolicy)
{
    auto table = site();
    auto script = serve_local_request("tandrel-app://localhost/app.js", table.view(), settings, counting_nonces(7));
    // Comparing the full list shows that a script is sent without a policy header.
    EXPECT_EQ(script.headers,
        (Headers {
            { "Access-Control-Allow-Origin", "tandrel-app://localhost" }, { "Content-Type", "text/javascript" } }));
    auto page = serve_local_request("tandrel-app://localhost/docs", table.view(), settings, counting_nonces(7));
    EXPECT_NE(page.header("Content-Security-Policy"), "");
}

TEST(LocalScheme, EmptyTableAnswersAssetNotFound)
{
    AssetTable empty;
    // The message names the path after decoding and without its outer slashes, so /a/b%20c/
    // becomes "a/b c". An empty path is reported as index.html.
    for (auto [url, path] : { std::pair { "tandrel-app://localhost/", "index.html" },
             std::pair { "tandrel-app://localhost/a/b%20c/", "a/b c" } }) {
        auto response = serve_local_request(url, empty.view(), settings, counting_nonces(7));
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(response.headers,
            (Headers {
                { "Access-Control-Allow-Origin", "tandrel-app://localhost" }, { "Content-Type", "text/plain" } }));
        EXPECT_EQ(response.body, std::string("asset not found: ") + path);
    }
}

TEST(LocalScheme, DamagedAssetIsNotServed)
{
    AssetTable table;
    table.add_compressed("/index.html", { 0xff, 0xff, 0xff, 0xff });
    // An asset that fails to decode looks the same as one that is absent. Here it is the start
    // page itself, so there is nothing left to fall back to and the request ends in 500.
    EXPECT_EQ(table.view().get("/index.html"), std::nullopt);
    EXPECT_EQ(serve_local_request("tandrel-app://localhost/", table.view(), settings, counting_nonces(7)).status, 500);
}

TEST(LocalScheme, LargeAssetsDecodeWhole)
{
    // Large enough to need several Brotli blocks.
    std::string big(200'000, 'x');
    // Every seventh byte gets a letter that depends on its position, such as "a" at 0, "h" at 7
    // and "o" at 14, so a block that was lost, repeated or out of place would show.
    for (std::size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    AssetTable table;
    table.add("/big.txt", big);
    EXPECT_EQ(
        serve_local_request("tandrel-app://localhost/big.txt", table.view(), settings, counting_nonces(7)).body, big);
}

TEST(LocalScheme, InvalidUtf8InAPageIsReplaced)
{
    AssetTable table;
    // The byte ff can never occur in UTF-8, and c3 opens a two-byte sequence that "(" cannot
    // continue. Each is replaced by its own U+FFFD, and the bracket is kept.
    table.add("/index.html", "<html>\xff\xc3(</html>");
    auto response = serve_local_request("tandrel-app://localhost/", table.view(), settings, counting_nonces(7));
    EXPECT_EQ(response.body, "<html>\xef\xbf\xbd\xef\xbf\xbd(</html>");
}

// Returns the first capture group as a copy, or an empty string when nothing matches, which the
// caller checks for.
std::string nonce_in(std::string_view text, std::regex const& pattern)
{
    // The type is spelled out for the iterators of string_view; std::cmatch would fit only where
    // those are plain pointers.
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, pattern))
        return {};
    return match[1].str();
}

TEST(LocalScheme, EachLoadGetsAFreshNonceSharedByHeaderAndPage)
{
    auto table = start_page_table();
    std::regex const in_page("<style nonce=\"([0-9]+)\">");

    std::vector<std::string> nonces;
    for (int load = 0; load < 2; ++load) {
        // No nonce source is passed here, so the default one is used and the values differ from
        // run to run.
        auto response = serve_local_request("tandrel-app://localhost/index.html", table.view(), settings);
        auto csp = std::string(response.header("Content-Security-Policy"));
        auto style_src = csp.substr(csp.find("style-src"));
        style_src = style_src.substr(0, style_src.find(';'));
        // The directive was cut at its semicolon above, so the $ requires the nonce to be the last
        // source in style-src.
        auto header_nonce = nonce_in(style_src, std::regex("'nonce-([0-9]+)'$"));
        auto page_nonce = nonce_in(response.body, in_page);
        ASSERT_FALSE(header_nonce.empty()) << csp;
        EXPECT_EQ(header_nonce, page_nonce);
        EXPECT_EQ(response.body.find(style_nonce_token), std::string::npos);
        nonces.push_back(header_nonce);
    }
    // Both loads use the same table, so a nonce written back into the stored page would show up
    // here as a repeat.
    EXPECT_NE(nonces[0], nonces[1]);
}

TEST(LocalScheme, ScriptSrcKeepsConfiguredSourcesThenHashWithSelfOnce)
{
    auto table = start_page_table();
    auto response = serve_local_request("tandrel-app://localhost/", table.view(), settings);
    auto csp = std::string(response.header("Content-Security-Policy"));
    auto script_src = csp.substr(csp.find("script-src"));
    // Cut at the semicolon so that sources of later directives cannot count as script sources.
    script_src = script_src.substr(0, script_src.find(';'));
    EXPECT_EQ(script_src,
        "script-src 'self' 'unsafe-inline' https://*.tandrel.app https://tandrel.app https://www.googletagmanager.com "
        "https://www.google-analytics.com "
            + std::string(page_script_hash));
    std::size_t self_count = 0;
    // Starting one character past each hit makes the loop move on; searching from the hit itself
    // would find it for ever.
    for (auto at = script_src.find("'self'"); at != std::string::npos; at = script_src.find("'self'", at + 1))
        ++self_count;
    EXPECT_EQ(self_count, 1u);
}

TEST(LocalScheme, ExtraSourcesJoinTheirDirective)
{
    auto table = start_page_table();
    // The first extra source is new, while the second is already in the configured connect-src and
    // must not be added again.
    LocalSchemeSettings with_extra { .csp = configured_csp,
        .extra_csp_sources = { { "connect-src", "http://127.0.0.1:9000" }, { "connect-src", "https://tandrel.app" } },
        .local_scheme = "tandrel-app" };
    auto response = serve_local_request("tandrel-app://localhost/", table.view(), with_extra, counting_nonces(7));
    auto csp = std::string(response.header("Content-Security-Policy"));
    // The new source is followed directly by the next directive, which shows that the second extra
    // was not appended after it.
    EXPECT_NE(csp.find("https://*.sentry.io http://127.0.0.1:9000; media-src"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("https://tandrel.app", csp.find("connect-src")), csp.find("https://tandrel.app wss://")) << csp;
}

TEST(LocalScheme, DisabledAdditionsSendThePolicyAsConfigured)
{
    auto table = start_page_table();
    LocalSchemeSettings plain {
        .csp = configured_csp, .disable_csp_additions = true, .extra_csp_sources = {}, .local_scheme = "tandrel-app"
    };
    auto response = serve_local_request("tandrel-app://localhost/", table.view(), plain, counting_nonces(7));
    // With additions disabled the policy goes out unchanged, including the final semicolon that
    // completing it would drop.
    EXPECT_EQ(response.header("Content-Security-Policy"), configured_csp);
    // The nonce token stays in the page too, since no nonce was made for it.
    EXPECT_EQ(response.body, start_page());
}

TEST(MediaType, SignatureBeforeExtension)
{
    struct Case {
        std::string_view path, content, expected;
    };
    using namespace std::string_view_literals;
    // A known signature beats the extension, and an HTML tag counts as one after leading white
    // space and in either case, but <htmlish> does not because the tag name runs on. Extensions
    // ignore case and are read only from the last path segment, so a.b/c has none and gets
    // text/html. The sv suffix keeps the zero bytes of the icon signature; as a plain literal it
    // would end at the first one.
    for (auto const& c : {
             Case { "x.txt", "\x89PNG\r\n\x1a\n"sv, "image/png" },
             Case { "x.js", "GIF89a..", "image/gif" },
             Case { "x.css", "\xff\xd8\xff\xe0", "image/jpeg" },
             Case { "x", "\0\0\1\0\1\0"sv, "image/vnd.microsoft.icon" },
             Case { "x.json", "  \n<!DOCTYPE html>", "text/html" },
             Case { "x.json", "<HTML>", "text/html" },
             Case { "x.json", "<htmlish>", "application/json" },
             Case { "a/b.CSV", "1,2", "text/csv" },
             Case { "a.b/c", "text", "text/html" },
             Case { "x.ico", "", "image/vnd.microsoft.icon" },
             Case { "x.mjs", "", "text/javascript" },
             Case { "x.jsonld", "{}", "application/ld+json" },
             Case { "x.mp4", "", "video/mp4" },
             Case { "x.rtf", "{\\rtf1", "application/rtf" },
             Case { "x.svg", "<svg/>", "image/svg+xml" },
             Case { "x.less", "", "text/css" },
             Case { "x.unknown", "", "text/html" },
         })
        EXPECT_EQ(local_media_type(c.path, c.content), c.expected) << c.path;
}

TEST(EmbeddedAssets, PageHashesFollowTheGlobalList)
{
    auto table = start_page_table();
    // Added before the view is taken, since the view refers to the vector as it is at that moment.
    table.global.push_back({ CspHashKind::Style, "'sha256-Z2xvYmFs'" });
    auto hashes = table.view().csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0].source, "'sha256-Z2xvYmFs'");
    EXPECT_EQ(hashes[1].source, page_script_hash);
    // A page without a list of its own still gets the global hash, even though, as the next line
    // shows, there is no asset by that name.
    EXPECT_EQ(table.view().csp_hashes("/other.html").size(), 1u);
    EXPECT_EQ(table.view().get("/other.html"), std::nullopt);
}

}
