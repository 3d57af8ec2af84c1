// The UI-process half of the bridge: what it reads from a message of the web process.
#include <gtest/gtest.h>

#include <glib.h>

#include "gtk/bridge_host.h"

namespace {

// What the web process sends is checked for its type before anything is read.
TEST(BridgeGtk, CallMessagesOfAnyOtherTypeAreRefused)
{
    // One row per parameter shape. The name is there only to say which row failed, and read tells
    // whether the reader is expected to give back a message.
    struct Case {
        char const* name;
        // Only the exact tuple of two strings, a boolean and a string is to be read, so the
        // refused rows each differ from it in one way: a field short, a field too many, a wrong
        // type in one place, no tuple at all, or null.
        GVariant* parameters;  // floating
        bool read;
    };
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
        // Sinking turns the floating reference into one that g_autoptr can release at the end of
        // each round. The null row has to skip it, because g_variant_ref_sink needs a real
        // variant.
        g_autoptr(GVariant) parameters = c.parameters ? g_variant_ref_sink(c.parameters) : nullptr;
        auto incoming = shell::read_call_message(parameters);
        EXPECT_EQ(incoming.has_value(), c.read) << c.name;
    }
    // The loop above checks only that a message was read. This one checks that each field lands in
    // its own place, with a different text for each string and FALSE for the frame flag.
    g_autoptr(GVariant) parameters
        = g_variant_ref_sink(g_variant_new("(ssbs)", "{\"cmd\":\"x\"}", "https://example.com/a", FALSE, "null"));
    auto incoming = shell::read_call_message(parameters);
    // An ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->message, "{\"cmd\":\"x\"}");
    EXPECT_EQ(incoming->frame_url, "https://example.com/a");
    EXPECT_EQ(incoming->frame_origin, "null");
    EXPECT_FALSE(incoming->main_frame);
}

}
