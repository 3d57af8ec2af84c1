// The window's rules that need no display: which load errors are failures,
// how long it waits before trying again, where the find bar's position goes,
// where Back may go, which keys came back from the page, and what pages'
// permission requests get.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "find_bar.h"
#include "load_failure.h"
#include "permission_decision.h"
#include "permission_prompt.h"
#include "retry_schedule.h"
#include "window_actions.h"

namespace {

// Feeds literal inputs to the shell's decision functions and compares what they return, so no
// window is built and no main loop runs. Where a rule has many inputs, a test keeps them in a
// local table and walks it in a loop, streaming the input into the failure message because one
// expectation serves every row. The tests share no state. The key tests differ in that
// KeysSentToPage remembers earlier calls, so there the order of sending and taking back is part of
// what is checked.
TEST(WindowLoadFailure, ErrorsOfAMainFrameLoad)
{
    // An empty `failure` means the error must not be reported as a failure at all, which is
    // different from LoadFailure::other.
    struct Case {
        GQuark domain;
        int code;
        std::optional<shell::LoadFailure> failure;
    };
    // GError codes are numbered separately in each domain, so a row needs both domain and code.
    // Several errors fold into one kind: an unreachable network, an unreachable host and a
    // temporary resolver failure all count as offline, while a name that was not found is
    // no_such_host.
    Case const cases[] = {
        { G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, shell::LoadFailure::refused },
        { G_IO_ERROR, G_IO_ERROR_TIMED_OUT, shell::LoadFailure::timed_out },
        { G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, shell::LoadFailure::offline },
        { G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, shell::LoadFailure::offline },
        { G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, shell::LoadFailure::other },
        { G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, shell::LoadFailure::no_such_host },
        { G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, shell::LoadFailure::offline },
        { G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, shell::LoadFailure::insecure },
        { G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, shell::LoadFailure::insecure },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, shell::LoadFailure::other },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, shell::LoadFailure::other },
        // Not failures: a newer load took over, a navigation hook refused it, it became a download.
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt },
        { G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt },
        { WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt },
        { WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, std::nullopt },
        { WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER, std::nullopt },
        { WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD, std::nullopt },
        // A domain this list does not know is still a failure the user should see.
        { g_quark_from_static_string("some-other-error"), 7, shell::LoadFailure::other },
    };
    for (auto const& c : cases) {
        // g_error_new_literal copies the message, and g_autoptr frees the error at the end of each
        // pass, so the pointer is valid only within that pass.
        g_autoptr(GError) error = g_error_new_literal(c.domain, c.code, "failed");
        EXPECT_EQ(shell::classify_load_error(error), c.failure) << g_quark_to_string(c.domain) << " " << c.code;
    }
}

// The empty document WebKit commits in place of a certificate failure it
// reported as cancelled has no certificate and no response; every real page
// has a status, and an HTTPS one a certificate.
TEST(WindowLoadFailure, AnHttpsCommitWithoutCertificateOrResponseIsATlsFailure)
{
    // A `status` of 0 stands for a commit that had no response.
    struct Case {
        char const* scheme;
        bool has_certificate;
        unsigned status;
        std::optional<shell::LoadFailure> failure;
    };
    // Three conditions must hold together: scheme https, no certificate and status 0. The rows
    // after the first break them in turn, so a certificate with status 0 passes, as does status
    // 200 without a certificate. A 500 answer is still a page the server sent, not a failed load.
    Case const cases[] = {
        { "https", false, 0, shell::LoadFailure::insecure },
        { "https", true, 200, std::nullopt },
        { "https", true, 0, std::nullopt },
        { "https", false, 200, std::nullopt },
        { "https", true, 500, std::nullopt },
        { "http", false, 0, std::nullopt },
        { "http", false, 200, std::nullopt },
        { "tandrel-app", false, 200, std::nullopt },
        { "about", false, 0, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::classify_commit(c.scheme, c.has_certificate, c.status), c.failure)
            << c.scheme << " " << c.has_certificate << " " << c.status;
}

TEST(WindowLoadFailure, TlsFailuresSaySoAndEveryKindHasWords)
{
    // Only this heading is pinned word for word; the loop below asks of the other kinds just that
    // both texts are there.
    EXPECT_EQ(shell::describe(shell::LoadFailure::insecure).heading, "The connection is not secure");
    // The kinds are listed by hand, so a new LoadFailure enumerator is covered only once it is
    // added here.
    for (auto failure : { shell::LoadFailure::offline, shell::LoadFailure::refused, shell::LoadFailure::no_such_host,
             shell::LoadFailure::timed_out, shell::LoadFailure::insecure, shell::LoadFailure::other }) {
        auto text = shell::describe(failure);
        EXPECT_FALSE(text.heading.empty());
        EXPECT_FALSE(text.explanation.empty());
    }
}

TEST(WindowRetrySchedule, WaitsTwiceAsLongAfterEachFailureUpToAMinute)
{
    using std::chrono::seconds;
    // The delay is two to the power of the failure count, in seconds, held at 60: five failures
    // give 32, and six would give 64 but give 60. No failures count as one. The last two rows are
    // far beyond any valid shift width, so the count has to be limited before it is used as an
    // exponent.
    std::pair<unsigned, seconds> const cases[] = {
        { 0, seconds(2) },
        { 1, seconds(2) },
        { 2, seconds(4) },
        { 3, seconds(8) },
        { 4, seconds(16) },
        { 5, seconds(32) },
        { 6, seconds(60) },
        { 7, seconds(60) },
        { 1000, seconds(60) },
        { ~0u, seconds(60) },
    };
    for (auto const& [failures, delay] : cases)
        EXPECT_EQ(shell::retry_delay(failures), delay) << failures;
    // Only a lower bound is checked, so the gap can be tuned without touching this test.
    EXPECT_GE(shell::network_retry_gap, seconds(1));
}

TEST(WindowFindBar, StepsWrapAroundBothWays)
{
    struct Case {
        shell::MatchPosition from;
        bool forward;
        shell::MatchPosition to;
    };
    // Positions count from 1, so 3 of 3 steps on to 1 and 1 of 3 steps back to 3. A current
    // position of 0 with matches present is treated as the first match, which is why going on from
    // it lands on 2. With no matches the result is 0 of 0, even from a stale position such as 5.
    Case const cases[] = {
        { { 1, 3 }, true, { 2, 3 } },
        { { 3, 3 }, true, { 1, 3 } },
        { { 1, 3 }, false, { 3, 3 } },
        { { 2, 3 }, false, { 1, 3 } },
        { { 1, 1 }, true, { 1, 1 } },
        { { 1, 1 }, false, { 1, 1 } },
        { { 0, 3 }, true, { 2, 3 } },
        { { 0, 0 }, true, { 0, 0 } },
        { { 5, 0 }, false, { 0, 0 } },
    };
    for (auto const& c : cases) {
        auto got = shell::step(c.from, c.forward);
        // Pairs compare position and count in one expectation, without needing an equality
        // operator on MatchPosition.
        EXPECT_EQ(std::pair(got.current, got.count), std::pair(c.to.current, c.to.count))
            << c.from.current << " of " << c.from.count << (c.forward ? " on" : " back");
    }
}

TEST(WindowBack, NeverFromARemotePageToALocalOne)
{
    struct Case {
        char const* current;
        char const* previous;
        bool leaves;
    };
    // The answer is true only when the previous page is local and the current one is not. Going
    // back from a local page to a remote one is therefore no departure in this sense, an empty
    // current address counts as not local, and a previous address that is no URL does not count as
    // local. URL schemes ignore case, so APP matches app.
    Case const cases[] = {
        { "https://service.example/dashboard", "app://localhost/index.html", true },
        { "http://127.0.0.1:8787/login", "app://localhost/", true },
        { "https://service.example/b", "https://service.example/a", false },
        { "app://localhost/index.html", "app://localhost/other", false },
        { "app://localhost/index.html", "https://service.example/a", false },
        // Only the local scheme itself counts; a look-alike is a remote page.
        { "https://service.example/b", "app-x://localhost/", false },
        { "https://service.example/b", "APP://localhost/", true },
        { "", "app://localhost/", true },
        { "https://service.example/b", "not a url", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::back_leaves_for_local_page(c.current, c.previous, "app"), c.leaves)
            << c.current << " <- " << c.previous;
}

GdkEventKey key_event(guint32 time, guint keyval, guint state = 0)
{
    // Value initialisation zeroes the fields not set below, so the window and string pointers are
    // null and the event owns nothing that needs releasing.
    GdkEventKey event {};
    event.type = GDK_KEY_PRESS;
    event.time = time;
    event.keyval = keyval;
    event.state = state;
    // The code only has to be the same for the same key, not match a real keyboard: GDK_KEY_F5 is
    // 0xffc2, which gives 0xc2.
    event.hardware_keycode = static_cast<guint16>(keyval & 0xff);
    return event;
}

TEST(WindowKeys, AKeyComesBackFromThePageOnceAndOnlyIfItWasSent)
{
    shell::KeysSentToPage keys;
    keys.sent(key_event(10, GDK_KEY_F5));
    keys.sent(key_event(11, GDK_KEY_f, GDK_CONTROL_MASK));
    // Time, key and modifiers must all agree. A refused attempt must leave the stored keys alone,
    // since both are still taken back further down.
    EXPECT_FALSE(keys.take_back(key_event(12, GDK_KEY_F5)));  // a new press of the same key
    EXPECT_FALSE(keys.take_back(key_event(11, GDK_KEY_f)));   // without its modifier
    EXPECT_TRUE(keys.take_back(key_event(11, GDK_KEY_f, GDK_CONTROL_MASK)));
    EXPECT_FALSE(keys.take_back(key_event(11, GDK_KEY_f, GDK_CONTROL_MASK)));  // once
    // F5 was sent first but is taken back last, so keys may return in any order.
    EXPECT_TRUE(keys.take_back(key_event(10, GDK_KEY_F5)));
    // Keys the page kept never come back; they make room for newer ones.
    for (guint32 time = 100; time < 200; ++time)
        keys.sent(key_event(time, GDK_KEY_a));
    // Of the hundred keys sent, the newest must be held and the oldest gone. This shows that the
    // store is bounded below a hundred entries without fixing its exact size.
    EXPECT_TRUE(keys.take_back(key_event(199, GDK_KEY_a)));
    EXPECT_FALSE(keys.take_back(key_event(100, GDK_KEY_a)));
}

TEST(WindowKeys, EveryShortcutHasAnActionATitleAndAKey)
{
    for (auto const& shortcut : shell::window_shortcuts()) {
        EXPECT_TRUE(std::string_view(shortcut.action).starts_with("win.")
            || std::string_view(shortcut.action).starts_with("app."));
        // The first slot must be filled; later ones may be null, and the loop skips them.
        EXPECT_TRUE(shortcut.accelerators[0]) << shortcut.action;
        for (auto const* accelerator : shortcut.accelerators) {
            if (!accelerator)
                continue;
            guint key = 0;
            GdkModifierType modifiers {};
            // gtk_accelerator_parse reports a string it cannot parse by setting the key to 0,
            // which the next expectation catches.
            gtk_accelerator_parse(accelerator, &key, &modifiers);
            EXPECT_NE(key, 0u) << accelerator;
            // The zoom keys stay off, as the window's configuration says.
            EXPECT_NE(key, GDK_KEY_plus) << accelerator;
            // The parsed modifiers are not looked at, so a shortcut on one of these keys fails
            // whatever it is combined with.
            EXPECT_NE(key, GDK_KEY_minus) << accelerator;
            EXPECT_NE(key, GDK_KEY_0) << accelerator;
        }
    }
}

TEST(WindowPermissions, OneDecisionByKindAndWhetherThePageHoldsIt)
{
    struct Case {
        char const* kind;
        bool holds;
        shell::PermissionDecision decision;
    };
    using enum shell::PermissionDecision;
    // Holding the permission is not enough for the camera or microphone, where the user is still
    // asked, but it is enough for the clipboard and notifications. Without it every kind here is
    // denied, including one the code has never heard of. What a held geolocation permission would
    // give is not pinned.
    Case const cases[] = {
        { "microphone", true, ask },
        { "camera", true, ask },
        { "camera and microphone", true, ask },
        { "clipboard", true, allow },
        { "notifications", true, allow },
        { "microphone", false, deny },
        { "camera", false, deny },
        { "camera and microphone", false, deny },
        { "clipboard", false, deny },
        { "notifications", false, deny },
        { "geolocation", false, deny },
        { "screen sharing", false, deny },
        { "WebKitSomeLaterRequest", false, deny },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::decide_permission(c.kind, c.holds), c.decision) << c.kind << " " << c.holds;
}

TEST(WindowPermissions, BothDevicesNeedBothPermissions)
{
    // The result order is fixed, camera before microphone, because the vectors are compared
    // element by element. Any other kind comes back as a single entry with its own name.
    EXPECT_EQ(shell::requested_devices("camera and microphone"), (std::vector<std::string> { "camera", "microphone" }));
    EXPECT_EQ(shell::requested_devices("microphone"), (std::vector<std::string> { "microphone" }));
    EXPECT_EQ(shell::requested_devices("geolocation"), (std::vector<std::string> { "geolocation" }));
}

TEST(WindowPermissions, ThePromptNamesTheDevices)
{
    EXPECT_EQ(shell::devices_asked_for({ "microphone" }), "your microphone");
    EXPECT_EQ(shell::devices_asked_for({ "camera" }), "your camera");
    // One "your" covers both devices, and the list has the order that requested_devices produces.
    EXPECT_EQ(shell::devices_asked_for({ "camera", "microphone" }), "your camera and microphone");
}

}
