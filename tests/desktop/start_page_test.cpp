// The start page must work under the policy the local scheme sends with it:
// a hash for its one inline script and a nonce for its one style element, which
// makes the web view ignore inline event handlers and style attributes.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <context.h>
#include <service.h>
#include <shell/local_scheme/assets.h>

namespace {

std::string start_page()
{
    std::ifstream file(TANDREL_START_PAGE_PATH, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t count(std::string const& text, std::string_view needle)
{
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST(StartPage, HasOneScriptAndOneStyleCarryingTheStyleToken)
{
    auto page = start_page();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(count(page, "<script"), 1u);
    EXPECT_EQ(count(page, "<style"), 1u);
    EXPECT_NE(page.find("<style nonce=\"" + std::string(shell::style_nonce_token) + "\">"), std::string::npos);
    EXPECT_EQ(page.find(shell::script_nonce_token), std::string::npos);
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
}

TEST(StartPage, UsesNoInlineHandlersOrStyleAttributes)
{
    auto page = start_page();
    EXPECT_FALSE(std::regex_search(page, std::regex(R"(<[^>]*\son[a-z]+\s*=)", std::regex::icase)));
    EXPECT_FALSE(std::regex_search(page, std::regex(R"(<[^>]*\sstyle\s*=)", std::regex::icase)));
    EXPECT_FALSE(std::regex_search(page, std::regex(R"(javascript:)", std::regex::icase)));
}

// The page's source names the build setting; the embedded page carries the domain.
TEST(StartPage, BuiltInOriginIsTheDefaultBaseUrl)
{
    EXPECT_NE(start_page().find("var BUILT_IN_BASE_URL = 'https://@TANDREL_SERVICE_DOMAIN@';"), std::string::npos);
    auto page = desktop::embedded_assets().get("/index.html").value_or("");
    EXPECT_NE(page.find("var BUILT_IN_BASE_URL = '" + std::string(desktop::default_base_url) + "';"), std::string::npos)
        << "the page's built-in origin must follow the service domain";
}

TEST(StartPage, CarriesTheIdentifiersItsScriptUses)
{
    auto page = start_page();
    // Every element the script looks up exists in the page, exactly once.
    std::regex const lookup(R"(getElementById\(\s*['"]([^'"]+)['"]\s*\))");
    std::set<std::string> ids;
    for (auto match = std::sregex_iterator(page.begin(), page.end(), lookup); match != std::sregex_iterator(); ++match)
        ids.insert((*match)[1].str());
    EXPECT_GE(ids.size(), 6u) << "the script's look-ups were not found";
    for (auto const& id : ids)
        EXPECT_EQ(count(page, "id=\"" + id + "\""), 1u) << id;
    for (std::string_view text : { "<title>Tandrel</title>", "<h1>Tandrel</h1>", ">v1.0.0<", "Log In", "Create Account",
             "AI-powered creative platform.<br>Log in to get started.", "'Checking session...'",
             "'Session found. Redirecting...'", "'Connection timeout. Server may be unavailable.'",
             "'No internet connection'", "'No internet connection. Waiting for network...'",
             "M13 2L3 14h9l-1 8 10-12h-9l1-8z" })
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

}
