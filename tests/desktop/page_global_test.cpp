#include <page_global.h>

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    std::string_view base_url;
    std::string_view version;
    std::string_view script;
};

EscapeCase const escape_cases[] = {
    { "https://tandrel.app", "1.0.0", R"(window.__TANDREL__ = { baseUrl: 'https://tandrel.app', version: '1.0.0' };)" },
    { "", "", R"(window.__TANDREL__ = { baseUrl: '', version: '' };)" },
    // A quote cannot end the literal early and a backslash cannot start an escape.
    { "http://x/'; alert(1); '", "1.0.0",
        R"(window.__TANDREL__ = { baseUrl: 'http://x/\'; alert(1); \'', version: '1.0.0' };)" },
    { R"(http://x/\'\)", "1\\", R"(window.__TANDREL__ = { baseUrl: 'http://x/\\\'\\', version: '1\\' };)" },
    // Line terminators stay inside the one line.
    { "a\nb\rc", "1.0.0", R"(window.__TANDREL__ = { baseUrl: 'a\nb\rc', version: '1.0.0' };)" },
    { "a\u2028b\u2029c", "1.0.0", R"(window.__TANDREL__ = { baseUrl: 'a\u2028b\u2029c', version: '1.0.0' };)" },
    // Everything else passes unchanged: double quotes, tabs, other non-ASCII, a lone E2.
    { "\"\t</script>caf\u00e9\u2027\xE2", "1.0.0-\u00df",
        "window.__TANDREL__ = { baseUrl: '\"\t</script>caf\u00e9\u2027\xE2', version: '1.0.0-\u00df' };" },
    { " https://tandrel.app/ ", "1.0.0",
        R"(window.__TANDREL__ = { baseUrl: ' https://tandrel.app/ ', version: '1.0.0' };)" },
};

TEST(PageGlobal, EscapesOnlyWhatWouldBreakTheLiteral)
{
    for (auto const& c : escape_cases)
        EXPECT_EQ(desktop::page_global_script(c.base_url, c.version), c.script) << c.base_url;
}

TEST(PageGlobal, IsOneStatementOnOneLine)
{
    auto script = desktop::page_global_script("a\r\nb\u2028'\\", "\n");
    EXPECT_EQ(script.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(script.find("\u2028"), std::string::npos);
    EXPECT_TRUE(script.starts_with("window.__TANDREL__ = { baseUrl: '"));
    EXPECT_TRUE(script.ends_with("' };"));
}

}
