// `tandrel:` links on the shell's in-memory backend: the link handling, the
// listener's payload forms and the deep-link extension.
#include <deep_link.h>

#include <gtest/gtest.h>

#include <deep_link_extension.h>
#include <weburl/url.h>

#include "../support/scoped_env.h"
#include "desktop_app.h"

namespace {

constexpr char const* base = "http://127.0.0.1:8080";

struct LinkCase {
    std::string link;
    std::string page;  // where the main window ends up ("" for the base URL)
    std::string line;  // standard error
};

// A test calls start() first, since app is empty until then. The main window's navigations then
// show where each link led, and the captured standard error shows what was reported.
class DeepLink : public testing::Test {
protected:
    void start(char const* base_url, bool with_main_window = true)
    {
        // Set before the application is built and kept for the whole test, because the base URL is
        // read from the environment on every call.
        env.emplace("TANDREL_BASE_URL", base_url);
        auto running = start_desktop_app({ .with_main_window = with_main_window });
        ASSERT_TRUE(running) << running.error().message;
        app = std::move(*running);
    }

    // Hands `link` to handle_deep_link and returns its standard error.
    std::string handle(std::string_view link)
    {
        testing::internal::CaptureStderr();
        desktop::handle_deep_link(app.handle(), link);
        return testing::internal::GetCapturedStderr();
    }

    // Like handle(), but enters where the event listener does: `text` is a whole event payload,
    // which may carry several links or none.
    std::string payload(std::string_view text)
    {
        testing::internal::CaptureStderr();
        desktop::handle_deep_link_payload(app.handle(), text);
        return testing::internal::GetCapturedStderr();
    }

    // Declared before app, so it is destroyed after it and the variable outlives the application.
    std::optional<ScopedEnv> env;
    DesktopApp app;
};

TEST_F(DeepLink, TurnsLinksIntoServicePagesAndRefusesUnsafePaths)
{
    start(base);
    LinkCase const cases[] = {
        { "tandrel://open", "/", "" },
        { "tandrel://open/", "/", "" },
        { "tandrel://open///", "/", "" },
        { "tandrel://open//settings/", "/settings/", "" },
        { "tandrel://open/projects/42?tab=files", "/projects/42?tab=files", "" },
        { "tandrel://open/billing?tab=2&x=a%20b+c", "/billing?tab=2&x=a%20b+c", "" },
        { "tandrel://openreports", "/reports", "" },
        { "tandrel://open/caf%C3%A9", "/caf%C3%A9", "" },
        { "tandrel://open/./x", "/x", "" },
        { "tandrel://open/a-b_c.d/e", "/a-b_c.d/e", "" },
        // White space leaves both ends (ASCII and Unicode alike) before the checks.
        { "tandrel://open/ x \t", "/x", "" },
        { "tandrel://open/\u00a0\u3000x\u2028", "/x", "" },
        // Refused paths open the base URL; the line shows the path as it came.
        { "tandrel://open/a#b", "/", "[deep-link] rejected unsafe path: a#b\n" },
        { "tandrel://open/a:b", "/", "[deep-link] rejected unsafe path: a:b\n" },
        { "tandrel://open/caf\u00e9", "/", "[deep-link] rejected unsafe path: caf\u00e9\n" },
        { "tandrel://open/ a b ", "/", "[deep-link] rejected unsafe path:  a b \n" },
        { "tandrel://open/a\\b", "/", "[deep-link] rejected unsafe path: a\\b\n" },
        { "tandrel://open/docs/../admin", "/", "[deep-link] rejected path traversal: docs/../admin\n" },
        { "tandrel://open/1..2", "/", "[deep-link] rejected path traversal: 1..2\n" },
        // Percent-encoded dots count as dots, in either place and either case.
        { "tandrel://open/%2e%2e/admin", "/", "[deep-link] rejected path traversal: %2e%2e/admin\n" },
        { "tandrel://open/docs/%2E%2E/admin", "/", "[deep-link] rejected path traversal: docs/%2E%2E/admin\n" },
        { "tandrel://open/docs/.%2e/admin", "/", "[deep-link] rejected path traversal: docs/.%2e/admin\n" },
        { "tandrel://open/docs/%2e./admin", "/", "[deep-link] rejected path traversal: docs/%2e./admin\n" },
        { "tandrel://open/docs/%2E.", "/", "[deep-link] rejected path traversal: docs/%2E.\n" },
        { "tandrel://open/docs/.%2E", "/", "[deep-link] rejected path traversal: docs/.%2E\n" },
        { "tandrel://open/docs/%2e%2E", "/", "[deep-link] rejected path traversal: docs/%2e%2E\n" },
        { "tandrel://open/1%2e%2e2", "/", "[deep-link] rejected path traversal: 1%2e%2e2\n" },
        { "tandrel://open/%2e%2e", "/", "[deep-link] rejected path traversal: %2e%2e\n" },
        // One dot, however spelled, and encodings of other bytes stay.
        { "tandrel://open/%2e/x", "/x", "" },
        { "tandrel://open/a%2eb/%2Ec", "/a%2eb/%2Ec", "" },
        { "tandrel://open/%2e%2f%2e", "/%2e%2f%2e", "" },
        { "tandrel://open/%252e%252e/x", "/%252e%252e/x", "" },
        { "tandrel://open/%2e%2/x", "/%2e%2/x", "" },
        // The unsafe check comes first.
        { "tandrel://open/../a b", "/", "[deep-link] rejected unsafe path: ../a b\n" },
        // Other forms: the base URL, silently.
        { "tandrel://settings", "/", "" },
        { "tandrel://OPEN/x", "/", "" },
        { "tandrel://Open/x", "/", "" },
        { "TANDREL://open/x", "/", "" },
        { " tandrel://open/x", "/", "" },
        { "https://evil.example/x", "/", "" },
        { "", "/", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.link);
        // Hidden first, so that the visibility check below proves this link showed the window and
        // not an earlier case.
        ASSERT_TRUE(app.main_window()->hide());
        app.navigations->clear();
        EXPECT_EQ(handle(c.link), c.line);
        // A refused link also navigates exactly once, to the base URL.
        ASSERT_EQ(app.navigations->size(), 1u);
        EXPECT_EQ(app.navigations->back(), std::string(base) + c.page);
        EXPECT_TRUE(app.controls.visible("main"));
        EXPECT_TRUE(app.controls.focused("main"));
    }
}

// The link's path, with its own leading slash, is put after the base URL unchanged. A base ending
// in "/app/" therefore gives "/app//x", and the parser keeps the empty segment.
TEST_F(DeepLink, KeepsTheBaseUrlAsItIs)
{
    start("http://127.0.0.1:8080/app/");
    EXPECT_EQ(handle("tandrel://open/x"), "");
    EXPECT_EQ(*app.navigations, std::vector<std::string> { "http://127.0.0.1:8080/app//x" });
}

TEST_F(DeepLink, AnUnusableBaseUrlShowsTheWindowWithoutNavigating)
{
    start("not a url");
    ASSERT_TRUE(app.main_window()->hide());
    // The expected reason is taken from the parser itself, so this test does not depend on its
    // wording.
    auto expected = weburl::parse("not a url/x");
    ASSERT_FALSE(expected);
    EXPECT_EQ(
        handle("tandrel://open/x"), "[deep-link] invalid URL not a url/x: " + expected.error().description + "\n");
    EXPECT_TRUE(app.navigations->empty());
    EXPECT_TRUE(app.controls.visible("main"));
    EXPECT_TRUE(app.controls.focused("main"));
    // The window still shows the page it started with.
    EXPECT_EQ(app.controls.page_url("main"), "tandrel-app://localhost/index.html");
}

// The path check reports its refusal even when there is no window to navigate, while a good link
// is dropped without a word.
TEST_F(DeepLink, WithoutAMainWindowOnlyTheRefusalIsReported)
{
    start(base, false);
    EXPECT_EQ(handle("tandrel://open/a#b"), "[deep-link] rejected unsafe path: a#b\n");
    EXPECT_EQ(handle("tandrel://open/x"), "");
    // The recorder notes navigations of whatever window makes them, so an empty list means none
    // took place.
    EXPECT_TRUE(app.navigations->empty());
}

// Handling a link shows and focuses the window, but a minimised window must still count as
// minimised afterwards.
TEST_F(DeepLink, DoesNotTakeTheWindowOutOfTheMinimisedState)
{
    start(base);
    ASSERT_TRUE(app.main_window()->minimize());
    handle("tandrel://open/x");
    EXPECT_TRUE(app.controls.minimized("main"));
}

TEST_F(DeepLink, TheListenerTakesEachPayloadForm)
{
    start(base);
    struct PayloadCase {
        std::string payload;
        std::vector<std::string> pages;
    };
    // Only strings directly inside an array count as links, so the second case opens "/a" and
    // skips the number, the null, the object, the nested array and the boolean. An empty array
    // opens nothing. A payload that is no array is taken as a single link, so "{" or an object is
    // a link of unknown form and opens the base URL.
    PayloadCase const cases[] = {
        { R"(["tandrel://open/a","tandrel://open/b"])", { "/a", "/b" } },
        { R"([1, "tandrel://open/a", null, {"x": "tandrel://open/b"}, ["tandrel://open/c"], true])", { "/a" } },
        { "[]", {} },
        { R"("tandrel://open/quoted")", { "/quoted" } },
        // Not JSON, and not quoted: the payload itself is the link.
        { "tandrel://open/plain", { "/plain" } },
        { R"("tandrel://open/a\"b")", { "/" } },
        { "", { "/" } },
        { "\"", { "/" } },
        { "\"\"", { "/" } },
        { "{", { "/" } },
        { R"({"url": "tandrel://open/x"})", { "/" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.payload);
        app.navigations->clear();
        // The captured error text is dropped here; this test compares only the pages, in order.
        payload(c.payload);
        // Stays empty for "[]", which demands no navigation at all, not even to the base URL.
        std::vector<std::string> expected;
        for (auto const& page : c.pages)
            expected.push_back(std::string(base) + page);
        EXPECT_EQ(*app.navigations, expected);
    }
}

TEST_F(DeepLink, BadInputNeverStopsTheWindow)
{
    start(base);
    // A link of a megabyte.
    std::string long_path(1 << 20, 'a');
    // The path is 1,048,576 characters long and must pass without being refused or reported.
    EXPECT_EQ(handle("tandrel://open/" + long_path), "");
    ASSERT_EQ(app.navigations->size(), 1u);
    // Base, one slash and the path: 21 + 1 + 1,048,576 characters, so nothing was cut off.
    EXPECT_EQ(app.navigations->back().size(), std::string(base).size() + 1 + long_path.size());

    // A thousand links in one hand-over: the last decides the page.
    nlohmann::json links = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i)
        links.push_back("tandrel://open/page" + std::to_string(i));
    app.navigations->clear();
    EXPECT_EQ(payload(links.dump()), "");
    // No link is skipped or merged with another: page0 to page999 each cause a navigation, and the
    // last one stays.
    EXPECT_EQ(app.navigations->size(), 1000u);
    EXPECT_EQ(app.controls.page_url("main"), std::string(base) + "/page999");

    // Ill-formed UTF-8 and control characters are refused like any unsafe path,
    // and shown escaped.
    EXPECT_EQ(handle("tandrel://open/\xff\xfe"), "[deep-link] rejected unsafe path: \\xff\\xfe\n");
    EXPECT_EQ(handle(std::string("tandrel://open/a\0b", 18)), "[deep-link] rejected unsafe path: a\\x00b\n");
    // Deeply nested JSON is not an array of links.
    EXPECT_EQ(payload(std::string(100000, '[') + std::string(100000, ']')), "");
    // After all the input above the window is still shown.
    EXPECT_TRUE(app.controls.visible("main"));
}

// A page may emit the event with any text, so a refused path is the page's own
// text: its line stays one line, with nothing a terminal would act on.
TEST_F(DeepLink, ARefusedPathCannotForgeALine)
{
    start(base);
    struct Case {
        std::string payload;
        std::string line;
    };
    Case const cases[] = {
        { R"(["tandrel://open/x\n[deep-link] rejected path traversal: y"])",
            "[deep-link] rejected unsafe path: x\\n[deep-link] rejected path traversal: y\n" },
        { R"(["tandrel://open/x\r[nav-guard] blocked: y"])",
            "[deep-link] rejected unsafe path: x\\r[nav-guard] blocked: y\n" },
        { R"(["tandrel://open/\u001b[2J\u001b]0;owned\u0007"])",
            "[deep-link] rejected unsafe path: \\x1b[2J\\x1b]0;owned\\x07\n" },
        { R"(["tandrel://open/\u009b31m\u0000"])", "[deep-link] rejected unsafe path: \\u009b31m\\x00\n" },
        { "tandrel://open/a\nb\x7f", "[deep-link] rejected unsafe path: a\\nb\\x7f\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.payload);
        app.navigations->clear();
        EXPECT_EQ(payload(c.payload), c.line);
        // However the text is shown, the refused link opens the base URL once.
        EXPECT_EQ(*app.navigations, std::vector<std::string> { std::string(base) + "/" });
    }
}

// The extension: each hand-over is emitted first, then becomes the current links.
TEST(DeepLinkExtension, EmitsEachHandOverThenMakesItCurrent)
{
    // The test keeps its own copy of the extension to call commands on. get_current sees links
    // delivered to the application's copy, so both copies must share one state.
    auto links = desktop::deep_link_extension();
    auto running = start_desktop_app({ .extensions = { links } });
    ASSERT_TRUE(running) << running.error().message;
    auto handle = running->handle();

    // Asks for the current links as a page would. The answer is read as soon as the call returns,
    // so the command has to respond before returning.
    auto get_current = [&]() -> nlohmann::json {
        std::optional<base::Result<nlohmann::json>> answer;
        call_command(links, handle, *running->main_window(), "get_current", nlohmann::json::object(), answer);
        EXPECT_TRUE(answer && *answer);
        // A missing answer becomes a string, because null is a real result here: it means that no
        // links have arrived yet.
        return answer && *answer ? **answer : nlohmann::json("no answer");
    };
    EXPECT_EQ(get_current(), nullptr);

    std::vector<std::pair<std::string, nlohmann::json>> seen;
    // Each entry pairs the payload with what get_current says while the listener runs, which makes
    // the order of the two steps visible.
    handle.listen("deep-link://new-url", [&](std::string_view payload) { seen.emplace_back(payload, get_current()); });

    // The https link is handed over as well: the extension passes on what it gets without sorting
    // by scheme.
    running->controls.open_urls({ "tandrel://open/projects/42?tab=files", "https://example.com/x" });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, R"(["tandrel://open/projects/42?tab=files","https://example.com/x"])");
    EXPECT_EQ(seen[0].second, nullptr) << "the links became current before the listeners ran";
    // Once open_urls has returned, the same links are the current ones.
    EXPECT_EQ(get_current(), nlohmann::json({ "tandrel://open/projects/42?tab=files", "https://example.com/x" }));

    // Replaced, not extended.
    running->controls.open_urls({ "tandrel://open/b" });
    // The second entry shows that listeners stay registered and run for each hand-over.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, R"(["tandrel://open/b"])");
    EXPECT_EQ(get_current(), nlohmann::json({ "tandrel://open/b" }));
}

// These commands exist and answer with an error, so a page that calls one gets a refusal instead
// of waiting for a reply.
TEST(DeepLinkExtension, RegisteringAtRunTimeIsRefused)
{
    auto links = desktop::deep_link_extension();
    auto running = start_desktop_app({ .extensions = { links } });
    ASSERT_TRUE(running) << running.error().message;
    for (auto const* command : { "register", "unregister", "is_registered" }) {
        std::optional<base::Result<nlohmann::json>> answer;
        call_command(links, running->handle(), *running->main_window(), command, { { "protocol", "tandrel" } }, answer);
        // First that an answer came at all, then that it is a failure; reading the result without
        // an answer would be invalid.
        ASSERT_TRUE(answer) << command;
        EXPECT_FALSE(*answer) << command;
    }
}

}
