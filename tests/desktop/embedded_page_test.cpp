// The generated application context: the embedded start page with its script
// hash, the configured record, and the page as the local scheme serves it.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sodium.h>

#include <context.h>
#include <service.h>
#include <shell/local_scheme/local_scheme.h>

#include "../support/configured_policy.h"

namespace {

// The configured policy with the default service domain, exactly as the record must hold it.
constexpr std::string_view expected_csp = configured_policy;

// Read in binary mode, so the comparison with the embedded page is byte for byte.
std::string start_page_file()
{
    std::ifstream file(TANDREL_START_PAGE_PATH, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A missing page becomes an empty string, which then fails the checks that use it.
std::string embedded_start_page()
{
    auto page = desktop::embedded_assets().get("/index.html");
    return page.value_or("");
}

// The page has a single script element with no attributes.
std::string inline_script(std::string const& page)
{
    auto open = page.find("<script>");
    auto close = page.find("</script>");
    if (open == std::string::npos || close == std::string::npos)
        return {};
    open += std::string_view("<script>").size();
    return page.substr(open, close - open);
}

// Builds the form a Content-Security-Policy expects for a hash: the base64 of the SHA-256 digest
// after "sha256-", in single quotes.
std::string sha256_source(std::string_view text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(text.data()), text.size());
    // The length macro already counts the terminating NUL, so the array can be read as a C string
    // below.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

// Decodes strictly: with no characters to ignore and no end pointer, libsodium rejects white space
// and trailing text. Failure gives an empty string.
std::string base64_decode(std::string_view text)
{
    // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
    // enough; it is cut to the real length afterwards.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
            nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return {};
    bytes.resize(length);
    return bytes;
}

TEST(EmbeddedPage, StartPageIsTheOnlyAssetAndMatchesTheSourceFile)
{
    auto const& assets = desktop::embedded_assets();
    ASSERT_EQ(assets.assets.size(), 1u);
    EXPECT_EQ(assets.assets[0].key, "/index.html");
    EXPECT_TRUE(assets.global_hashes.empty());
    // A stale table (the page edited, the context not regenerated) shows here.
    auto file = start_page_file();
    std::string const placeholder = "@TANDREL_SERVICE_DOMAIN@";
    // Fills in the service domain at each placeholder, so the source file can be compared with the
    // embedded page, which already holds the domain.
    for (auto at = file.find(placeholder); at != std::string::npos; at = file.find(placeholder, at))
        file.replace(at, placeholder.size(), desktop::service_domain);
    EXPECT_EQ(embedded_start_page(), file);
}

TEST(EmbeddedPage, StoredScriptHashIsTheHashOfTheEmbeddedInlineScript)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    ASSERT_EQ(sodium_init() < 0, false);
    auto script = inline_script(embedded_start_page());
    // Without this, a page whose script was not found would be compared by the hash of an empty
    // text.
    ASSERT_FALSE(script.empty());

    auto const& assets = desktop::embedded_assets();
    ASSERT_EQ(assets.page_hashes.size(), 1u);
    EXPECT_EQ(assets.page_hashes[0].key, "/index.html");
    auto hashes = assets.csp_hashes("/index.html");
    // One hash for one inline script; a second entry would admit a script the page does not have.
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, shell::CspHashKind::Script);
    EXPECT_EQ(hashes[0].source, sha256_source(script));
    // Eight characters of "'sha256-", 44 of base64 for 32 bytes, and the closing quote: 8 + 44 + 1
    // = 53.
    EXPECT_EQ(hashes[0].source.size(), 53u);
}

// Fixes the values of the generated record one by one, unset options included, so a changed
// setting shows up here by name.
TEST(GeneratedContext, ConfigurationRecord)
{
    auto context = desktop::build_context(desktop::embedded_assets());
    auto const& config = context.config;
    EXPECT_EQ(config.product_name, "Tandrel");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, "com.tandrel.desktop");
    EXPECT_EQ(config.main_binary_name, std::nullopt);
    EXPECT_EQ(config.security.csp, expected_csp);
    EXPECT_EQ(config.security.dev_csp, std::nullopt);
    EXPECT_FALSE(config.security.freeze_prototype);
    EXPECT_FALSE(config.security.disable_csp_additions);
    EXPECT_FALSE(config.security.asset_protocol_enabled);
    EXPECT_EQ(config.security.pattern, "brownfield");
    EXPECT_TRUE(config.with_global_page_api);
    EXPECT_FALSE(config.macos_private_api);
    EXPECT_FALSE(config.gtk_application_id);
    EXPECT_EQ(config.dev_url, "http://localhost:8080/");
    EXPECT_EQ(config.frontend_dist, "../src");

    auto const& package = context.package_info;
    EXPECT_EQ(package.name, "Tandrel");
    EXPECT_EQ(package.version, "1.0.0");
    EXPECT_EQ(package.authors, "Tandrel");
    EXPECT_EQ(package.description, "Tandrel Desktop App");
    EXPECT_EQ(package.package_name, "tandrel-desktop");
    // The expected kind comes from a macro of the build, so this value may differ between builds.
    EXPECT_EQ(package.bundle_type, TANDREL_INSTALL_KIND);

    // The page API scripts in injection order: the shell's own global, then deep
    // links, external links, updates and window state.
    std::vector<std::string> globals;
    // Cuts the name of the global out of each script. The 7 skips "window." and the 17 skips
    // "window.__TANDREL_", so the next "__" is the end of the name. For "window.__TANDREL_SHELL__"
    // at position 0 that "__" is at 22, and 22 + 2 - 7 = 17 characters give "__TANDREL_SHELL__". A
    // script without such a global yields an empty string and fails the comparison.
    for (auto const& script : context.page_api_scripts) {
        auto at = script.find("window.__TANDREL_");
        globals.push_back(
            at == std::string::npos ? "" : script.substr(at + 7, script.find("__", at + 17) + 2 - at - 7));
    }
    EXPECT_EQ(globals,
        (std::vector<std::string> { "__TANDREL_SHELL__", "__TANDREL_DEEP_LINK__", "__TANDREL_LINKS__",
            "__TANDREL_UPDATER__", "__TANDREL_WINDOW_STATE__" }));
    // Equal addresses show that the context refers to the same asset table and holds no copy of
    // it.
    EXPECT_EQ(context.assets.assets.data(), desktop::embedded_assets().assets.data());
}

// Checks the whole window entry, with unset limits and positions as nullopt, so an option that
// gains a value by accident is noticed.
TEST(GeneratedContext, MainWindowEntry)
{
    auto context = desktop::build_context(desktop::embedded_assets());
    ASSERT_EQ(context.config.windows.size(), 1u);
    auto const& window = context.config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_TRUE(window.create);
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Tandrel");
    EXPECT_EQ(window.width, 1400);
    EXPECT_EQ(window.height, 900);
    // The window opens at 1400 by 900 and can be made smaller, but not below this size.
    EXPECT_EQ(window.min_width, 1024);
    EXPECT_EQ(window.min_height, 680);
    EXPECT_EQ(window.max_width, std::nullopt);
    EXPECT_EQ(window.max_height, std::nullopt);
    EXPECT_EQ(window.x, std::nullopt);
    EXPECT_EQ(window.y, std::nullopt);
    EXPECT_FALSE(window.center);
    EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
    EXPECT_FALSE(window.fullscreen || window.maximized);
    EXPECT_TRUE(window.focus && window.focusable && window.visible);
    EXPECT_TRUE(window.decorations && window.shadow);
    EXPECT_FALSE(window.transparent);
    EXPECT_EQ(window.title_bar_style, shell::TitleBarStyle::Transparent);
    EXPECT_TRUE(window.hidden_title);
    EXPECT_FALSE(window.always_on_top || window.always_on_bottom || window.visible_on_all_workspaces
        || window.content_protected || window.skip_taskbar || window.accept_first_mouse);
    EXPECT_TRUE(window.drag_drop_enabled && window.link_previews && window.javascript_enabled);
    // Dropped and pasted files go to the service's pages.
    EXPECT_EQ(window.files_grant, "service-pages");
    EXPECT_FALSE(window.zoom_hotkeys_enabled || window.browser_extensions_enabled || window.incognito
        || window.use_https_scheme);
}

TEST(GeneratedContext, ExtensionSections)
{
    auto context = desktop::build_context(desktop::embedded_assets());
    auto const& sections = context.config.extensions;
    // The count matters: an additional section would pass the lookups below unnoticed.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections.at("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["tandrel"]}})"));

    auto const& updater = sections.at("updater");
    // Exactly the three keys checked below: endpoints, windows and pubkey.
    EXPECT_EQ(updater.size(), 3u);
    EXPECT_EQ(updater.at("endpoints"),
        nlohmann::json::array({ "https://github.com/tandrel/tandrel-desktop/releases/latest/download/latest.json" }));
    EXPECT_EQ(updater.at("windows"), nlohmann::json::parse(R"({"installMode":"passive"})"));

    // The base64 of a whole minisign public-key file: a comment line, then the
    // key line ("Ed", an 8-byte key id and a 32-byte key, in base64).
    auto file = base64_decode(updater.at("pubkey").get<std::string>());
    ASSERT_TRUE(file.starts_with("untrusted comment: ")) << file;
    // Everything after the first line feed, which is the key line with perhaps a line feed at its
    // end.
    auto key_line = file.substr(file.find('\n') + 1);
    // The strict decoder would reject the line feed and return nothing.
    if (key_line.ends_with('\n'))
        key_line.pop_back();
    auto key = base64_decode(key_line);
    // 2 + 8 + 32 bytes.
    EXPECT_EQ(key.size(), 42u);
    EXPECT_TRUE(key.starts_with("Ed"));
}

TEST(GeneratedContext, WindowIconIs32By32Rgba)
{
    auto context = desktop::build_context(desktop::embedded_assets());
    ASSERT_TRUE(context.window_icon.has_value());
    auto const& icon = *context.window_icon;
    EXPECT_EQ(icon.width(), 32u);
    EXPECT_EQ(icon.height(), 32u);
    // 32 by 32 pixels of four bytes each.
    ASSERT_EQ(icon.rgba().size(), 4096u);
    // Rows run from the top with four bytes per pixel in the order red, green, blue, alpha. Pixel
    // (16, 16) starts at (16 * 32 + 16) * 4 = 2112.
    auto pixel = [&](int x, int y) { return &icon.rgba()[static_cast<std::size_t>((y * 32 + x) * 4)]; };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is transparent";
    auto const* edge = pixel(2, 16);  // the accent gradient: opaque, red above blue
    EXPECT_EQ(edge[3], 255);
    EXPECT_GT(edge[0], edge[2]);
    auto const* bolt = pixel(16, 16);  // the glyph crosses the centre in white
    EXPECT_GT(bolt[0], 240);
    EXPECT_GT(bolt[1], 240);
    EXPECT_GT(bolt[2], 240);
}

// The local scheme with the generated record: the start page's script runs by
// its hash and its style by a fresh nonce.
TEST(GeneratedContext, StartPageIsServedWithItsHashAndNonce)
{
    auto context = desktop::build_context(desktop::embedded_assets());
    shell::LocalSchemeSettings settings {
        .csp = context.config.security.csp, .extra_csp_sources = {}, .local_scheme = context.config.names.local_scheme
    };
    // The nonce source returns a fixed "42" in place of a random value, so the whole header can be
    // compared. The root address has to serve the start page.
    auto response = shell::serve_local_request(
        "tandrel-app://localhost/", context.assets, settings, [] { return std::string("42"); });
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/html");

    auto script_hash = sha256_source(inline_script(embedded_start_page()));
    // The served header lacks the last character of the configured policy, so it is dropped before
    // the additions are made.
    std::string expected(expected_csp.substr(0, expected_csp.size() - 1));
    // Puts a source at the end of the named directive, just before its semicolon. It works only
    // for a directive with a semicolon after it; with none found, insert would throw.
    auto insert = [&](std::string_view directive_start, std::string const& source) {
        auto end = expected.find(';', expected.find(directive_start));
        expected.insert(end, " " + source);
    };
    insert("script-src", script_hash);
    insert("style-src", "'nonce-42'");
    EXPECT_EQ(response.header("Content-Security-Policy"), expected);
    // The nonce in the page has to equal the one in the header, or the browser would refuse the
    // style.
    EXPECT_NE(response.body.find("<style nonce=\"42\">"), std::string::npos);
    // No placeholder may be left in the page once the nonce is filled in.
    EXPECT_EQ(response.body.find(shell::style_nonce_token), std::string::npos);
}

}
