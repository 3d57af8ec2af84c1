// The UI-process half of the bridge: what it reads from a message of the
// web process, which may lie.
#include "bridge_host.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <shell/access/page_call.h>
#include <shell/bridge/bridge.h>
#include <shell/local_scheme/local_scheme.h>

namespace {

// What the web process sends is checked for its type before anything is read.
TEST(BridgeGtk, CallMessagesOfAnyOtherTypeAreRefused)
{
    // One row of the table: parameters as the web process might send them, and whether
    // read_call_message must return a value for them.
    struct Case {
        char const* name;
        GVariant* parameters;  // floating
        bool read;
    };
    // The type that is read is (ssbs): message, frame URL, main frame flag, origin. The refused
    // rows drop a field, add one, change a field's type, send no tuple, or send no parameters at
    // all.
    Case const cases[] = {
        { "a call", g_variant_new("(ssbs)", "{}", "https://example.com/", TRUE, "https://example.com"), true },
        { "an opaque origin", g_variant_new("(ssbs)", "{}", "https://example.com/", FALSE, "null"), true },
        { "no origin", g_variant_new("(ssb)", "{}", "https://example.com/", TRUE), false },
        { "a number for the origin", g_variant_new("(ssbi)", "{}", "https://example.com/", TRUE, 7), false },
        { "a text for the frame flag", g_variant_new("(ssss)", "{}", "https://example.com/", "true", "null"), false },
        { "one field more", g_variant_new("(ssbss)", "{}", "https://example.com/", TRUE, "null", "x"), false },
        { "a bare text", g_variant_new("s", "{}"), false },
        { "nothing", nullptr, false },
    };
    for (auto const& c : cases) {
        // g_variant_new returns a floating reference; sinking it gives this scope a reference of
        // its own, which g_autoptr releases at the end of the round. The null row must bypass
        // g_variant_ref_sink, which takes no null.
        g_autoptr(GVariant) parameters = c.parameters ? g_variant_ref_sink(c.parameters) : nullptr;
        auto incoming = shell::read_call_message(parameters, "https://example.com/");
        EXPECT_EQ(incoming.has_value(), c.read) << c.name;
    }
    // The frame URL equals the shown one here while the flag is FALSE, so the last check proves
    // that a matching URL alone does not make a main frame.
    g_autoptr(GVariant) parameters =
        g_variant_ref_sink(g_variant_new("(ssbs)", "{\"cmd\":\"x\"}", "https://example.com/a", FALSE, "null"));
    auto incoming = shell::read_call_message(parameters, "https://example.com/a");
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->message, "{\"cmd\":\"x\"}");
    EXPECT_EQ(incoming->frame_url, "https://example.com/a");
    EXPECT_EQ(incoming->frame_origin, "null");
    EXPECT_FALSE(incoming->main_frame);
}

// A web process that claims its frame is the view's top frame showing the
// local page, while the view shows a remote page, gets nothing of the local
// page's grants: the claim is checked against what the view shows.
TEST(BridgeGtk, AMainFrameClaimHoldsOnlyForThePageTheViewShows)
{
    std::string const local = "tandrel-app://localhost/index.html";
    // main_frame is what must come out once the claim is compared with the shown URL.
    struct Case {
        char const* name;
        std::string frame_url;
        bool claims_main_frame;
        char const* shown;  // what the web view shows
        bool main_frame;
    };
    // A claim holds if the flag is set and the two URLs agree apart from the fragment:
    // index.html#settings passes against index.html, while index.html against index.html?next
    // fails.
    Case const cases[] = {
        { "the local page, shown", local, true, "tandrel-app://localhost/index.html", true },
        { "the local page after a same-document navigation", local + "#settings", true,
            "tandrel-app://localhost/index.html", true },
        { "the local page while the view shows a service page", local, true, "https://tandrel.example/dashboard",
            false },
        { "the local page while the view shows another local page", local, true, "tandrel-app://localhost/other.html",
            false },
        { "the local page with another query", local, true, "tandrel-app://localhost/index.html?next", false },
        { "the local page before the view shows anything", local, true, nullptr, false },
        { "the local page in a frame", local, false, "tandrel-app://localhost/index.html", false },
        { "a remote page, shown", "https://tandrel.example/dashboard", true, "https://tandrel.example/dashboard",
            true },
    };
    shell::AccessTable table;
    table.local_scheme = "tandrel-app";
    for (auto const& c : cases) {
        // Each row sends the local page's origin, even the remote one. The temporary origin string
        // lives until the statement ends, and g_variant_new copies its text before that.
        g_autoptr(GVariant) parameters = g_variant_ref_sink(g_variant_new(
            "(ssbs)", "{}", c.frame_url.c_str(), c.claims_main_frame, shell::local_origin("tandrel-app").c_str()));
        auto incoming = shell::read_call_message(parameters, c.shown);
        // A false claim does not make the message unreadable: it is still returned, with
        // main_frame false.
        ASSERT_TRUE(incoming) << c.name;
        EXPECT_EQ(incoming->main_frame, c.main_frame) << c.name;
        // The page is filled from what was read, not from the row, so that resolve_caller sees the
        // corrected flag.
        shell::CallerPage page { .url = incoming->frame_url,
            .origin = incoming->frame_origin,
            .main_frame = incoming->main_frame,
            .window = "main",
            .webview = "main" };
        // Being local takes both the main frame and the local scheme. The shown remote page is a
        // main frame, yet its https URL keeps it from being local despite the local origin it
        // sends.
        bool local_page = c.main_frame && c.frame_url.starts_with("tandrel-app:");
        EXPECT_EQ(shell::resolve_caller(table, page).local, local_page) << c.name;
    }
}

}
