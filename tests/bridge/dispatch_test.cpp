// Page calls through the shell on the in-memory backend: decided by the
// generated access table, handed to extension or shell commands, answered once
// on the main thread.
#include "page_calls.h"

namespace {

using namespace page_calls;

// Drives page calls through a shell on the in-memory backend and checks what is recorded for each
// call id. A test registers the extensions it needs, calls build, then sends calls that name a
// command, its arguments and, where it matters, the calling page's URL and origin; answer(id)
// reads the outcome. Handlers capture locals of the test, so a test can tell a refused call from
// one whose handler ran and failed. Most answers can be read straight after the call, but one sent
// from a worker needs run_pending first.
TEST_F(Dispatch, RefusedCallsNeverReachTheirCommand)
{
    bool ran = false;
    auto updater = named_extension("updater");
    // The flag is needed beside the answer: an error message alone would not show that the handler
    // was left out.
    updater.commands.emplace("check", [&](shell::AppHandle const&, shell::Invocation invocation) {
        ran = true;
        invocation.respond(json("checked"));
    });
    build({ updater });
    call(1, "plugin:updater|check", json::object(), service_page);
    EXPECT_EQ(answer(1).error().message, "Command plugin:updater|check not allowed by ACL");
    // The service's domain over plain http is refused as well, so a matching host name is not
    // enough.
    call(2, "plugin:updater|check", json::object(), "http://" TANDREL_SERVICE_DOMAIN "/");
    EXPECT_EQ(answer(2).error().message, "Command plugin:updater|check not allowed by ACL");
    EXPECT_FALSE(ran);
    // The same command with the same arguments runs for the start page, which shows that the two
    // refusals came from the calling page and not from a missing handler.
    call(3, "plugin:updater|check", json::object(), start_page);
    EXPECT_EQ(answer(3).value(), json("checked"));
    EXPECT_TRUE(ran);
}

TEST_F(Dispatch, DocumentsWithAnOpaqueOrAnotherOriginNeverReachTheirCommand)
{
    int ran = 0;
    auto links = named_extension("shell");
    links.commands.emplace("open", [&](shell::AppHandle const&, shell::Invocation invocation) {
        ++ran;
        invocation.respond(json(nullptr));
    });
    build({ links });
    // A sandboxed frame of the service, and about:blank made by a service page.
    call(1, "plugin:shell|open", json { { "path", "https://example.com/" } }, service_page, "null");
    EXPECT_EQ(answer(1).error().message, "Command plugin:shell|open not allowed by ACL");
    // The reverse of the first call: here the origin is the service's but the URL is not. Either
    // one alone does not admit the call.
    call(2, "plugin:shell|open", json { { "path", "https://example.com/" } }, "about:blank", service_origin);
    EXPECT_EQ(answer(2).error().message, "Command plugin:shell|open not allowed by ACL");
    EXPECT_EQ(ran, 0);
    // URL and origin agree now, and nothing else differs from call 1, so the count goes from 0 to
    // 1.
    call(3, "plugin:shell|open", json { { "path", "https://example.com/" } }, service_page, service_origin);
    EXPECT_TRUE(answer(3));
    EXPECT_EQ(ran, 1);
}

TEST_F(Dispatch, ExtensionCommandsGetTheCallersRealContext)
{
    // Keeps the invocation beyond the handler's return so that its fields can be checked
    // afterwards.
    std::optional<shell::Invocation> seen;
    auto links = named_extension("shell");
    links.commands.emplace("open", [&](shell::AppHandle const&, shell::Invocation invocation) {
        // Answers before the move, because the move hands the invocation's contents, its responder
        // included, to `seen`.
        invocation.respond(json(nullptr));
        seen.emplace(std::move(invocation));
    });
    build({ links });
    call(1, "plugin:shell|open", json { { "path", "https://example.com/a" } }, service_page + "?q=1#x");
    ASSERT_TRUE(answer(1));
    ASSERT_TRUE(seen);
    // The handler sees the bare command: the "plugin:shell|" part has been used up in finding the
    // extension.
    EXPECT_EQ(seen->command, "open");
    EXPECT_EQ(seen->args, (json { { "path", "https://example.com/a" } }));
    // Query and fragment survive, so a handler gets the page's full URL and not just the part that
    // decided access.
    EXPECT_EQ(seen->page_url, service_page + "?q=1#x");
    EXPECT_FALSE(seen->local);
    EXPECT_EQ(seen->window.label(), "main");
    EXPECT_EQ(seen->webview_label, "main");
}

TEST_F(Dispatch, EveryCallIsAnsweredExactlyOnceOnTheMainThread)
{
    auto updater = named_extension("updater");
    updater.commands.emplace("check", [](shell::AppHandle const&, shell::Invocation invocation) {
        invocation.respond(json(1));
        invocation.respond(json(2));  // ignored
    });
    // The invocation is destroyed unanswered when this handler returns, and the page gets an error
    // in place of a promise that never settles.
    updater.commands.emplace("download", [](shell::AppHandle const&, shell::Invocation) { });  // drops the call
    updater.commands.emplace("install", [](shell::AppHandle const& app, shell::Invocation invocation) {
        // Only the responder moves to the worker. The rest of the invocation ends with the
        // handler, and that does not count as dropping the call, since the responder lives on.
        app.spawn([respond = std::move(invocation.respond)] { respond(json("from a worker")); });
    });
    build({ updater });
    call(1, "plugin:updater|check", json::object());
    call(2, "plugin:updater|download", json::object());
    call(3, "plugin:updater|install", json::object());
    EXPECT_EQ(answer(1).value(), json(1));
    EXPECT_EQ(answer(2).error().message, "the host dropped the call without answering it");
    // The worker's answer waits for the event loop.
    for (int i = 0; i < 2000 && answers().count(3) == 0; ++i) {
        // Runs what the worker queued for the main thread. With 2000 rounds of 5 ms the loop waits
        // about ten seconds at the longest.
        app.controls.run_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(answer(3).value(), json("from a worker"));
    // Covers call 3 too, whose respond ran on a worker: its answer must still have been recorded
    // on this thread.
    for (auto const& [id, recorded] : answers())
        EXPECT_EQ(recorded.thread, std::this_thread::get_id()) << "call " << id;
}

TEST_F(Dispatch, AdmittedCommandsWithoutHandlerAreNotFound)
{
    build();
    call(1, "plugin:window-state|restore_state", json::object());  // no window-state extension registered
    // The access decision comes first, so "not found" also shows that the call was admitted; a
    // refused one would say "not allowed by ACL".
    EXPECT_EQ(answer(1).error().message, "Command plugin:window-state|restore_state not found");
    call(2, "plugin:updater|check", json::object());  // no updater registered
    EXPECT_EQ(answer(2).error().message, "Command plugin:updater|check not found");
    call(3, "greet", json::object());
    EXPECT_EQ(answer(3).error().message, "Command greet not found");
}

TEST_F(Dispatch, MalformedMessagesFailThatCallOnly)
{
    build();
    struct Case {
        std::string message;
        std::string error;
    };
    // Each entry is the raw text of a message. The two long ones hit different limits: 1,048,576
    // bytes of "k" stay under the message limit of 8,388,608, so the check of "cmd" answers, while
    // 16,777,216 bytes of "x" are over it and the message is refused as a whole.
    std::vector<Case> cases {
        { "not json", "invalid call: the message is not JSON" },
        { "", "invalid call: the message is not JSON" },
        { "[1,2]", "invalid call: the message is not an object" },
        { R"({"cmd": 7})", "invalid call: \"cmd\" must be a text" },
        { R"({"args": {}})", "invalid call: \"cmd\" must be a text" },
        { R"({"cmd": ""})", "invalid call: \"cmd\" is empty" },
        { R"({"cmd": "plugin:app|name", "args": [1]})", "invalid call: \"args\" must be an object" },
        { R"({"cmd": "plugin:path|basename", "args": {}})", "missing argument `path`" },
        { R"({"cmd": "plugin:path|basename", "args": {"path": 5}})", "argument `path` must be a text" },
        { R"({"cmd": ")" + std::string(1 << 20, 'k') + R"("})", "invalid call: \"cmd\" is longer than 1024 bytes" },
        { R"({"cmd": "plugin:app|name", "args": {"x": ")" + std::string(16 << 20, 'x') + R"("}})",
            "invalid call: the message is larger than 8388608 bytes" },
    };
    // The index serves as the call id, so each case has its own recorded answer, 0 to 10.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        call(i, cases[i].message);
        EXPECT_EQ(answer(i).error().message, cases[i].error) << i;
    }
    // Nothing else changed: a good call still works, and 10,000 calls get 10,000 answers.
    answers().clear();
    // Even ids ask for a command named "{", odd ids for the application's name, so failing and
    // good calls alternate.
    for (std::uint64_t i = 0; i < 10000; ++i)
        call(i, i % 2 ? "plugin:app|name" : "{", json::object());
    // Answers are keyed by id, so this size means that no call went without one.
    EXPECT_EQ(answers().size(), 10000u);
    call(10000, "plugin:app|name", json::object());
    EXPECT_EQ(answer(10000).value(), json("Tandrel"));
}

TEST_F(Dispatch, ShellCommands)
{
    build();
    call(1, "plugin:app|version", json::object());
    EXPECT_EQ(answer(1).value(), json("1.0.0"));
    call(2, "plugin:app|identifier", json::object(), service_page);
    EXPECT_EQ(answer(2).value(), json("com.tandrel.desktop"));
    call(3, "plugin:window|get_all_windows", json::object());
    EXPECT_EQ(answer(3).value(), json::array({ "main" }));
    // Joined, the parts read a/b/../c/d.txt; ".." cancels "b", which leaves a/c/d.txt.
    call(4, "plugin:path|join", json { { "paths", { "a", "b/../c", "d.txt" } } });
    EXPECT_EQ(answer(4).value(), json("a/c/d.txt"));
    // Only what follows the last dot counts: "gz", not "tar.gz".
    call(5, "plugin:path|extname", json { { "path", "/x/archive.tar.gz" } });
    EXPECT_EQ(answer(5).value(), json("gz"));

    // The start page may hide the window; a service page may not.
    ASSERT_TRUE(app.controls.visible("main"));
    call(6, "plugin:window|hide", json::object(), service_page);
    EXPECT_EQ(answer(6).error().message, "Command plugin:window|hide not allowed by ACL");
    // Looks at the window itself, since a refusal could be answered after the command had already
    // taken effect.
    EXPECT_TRUE(app.controls.visible("main"));
    call(7, "plugin:window|hide", json::object());
    EXPECT_TRUE(answer(7));
    EXPECT_FALSE(app.controls.visible("main"));
    // A service page may ask for the visibility although it may not change it; the answer is false
    // because call 7 hid the window.
    call(8, "plugin:window|is_visible", json::object(), service_page);
    EXPECT_EQ(answer(8).value(), json(false));
}

// The install kind comes from the context: the one the build was configured
// with, and the package's.
TEST_F(Dispatch, BundleTypeAnswersTheContextsInstallKind)
{
    build();
    call(1, "plugin:app|bundle_type", json::object());
    EXPECT_EQ(answer(1).value(), json(TANDREL_INSTALL_KIND));
    call(2, "plugin:app|bundle_type", json::object(), service_page);
    EXPECT_EQ(answer(2).value(), json(TANDREL_INSTALL_KIND));

    answers().clear();
    // The second build passes its own install kind, which must win over the configured one used
    // above.
    build({}, "deb");
    call(3, "plugin:app|bundle_type", json::object(), service_page);
    EXPECT_EQ(answer(3).value(), json("deb"));
}

TEST_F(Dispatch, PageListenersGetHostEventsUntilThePageGoes)
{
    build();
    app.controls.commit("main");
    // The page names its callback by a number. That 7 comes back as the first argument of
    // __deliver in the script below.
    call(1, "plugin:event|listen", json { { "event", "deep-link://new-url" }, { "handler", 7 } }, service_page);
    ASSERT_TRUE(answer(1));
    // The payload is JSON text already, and it goes into the script as it stands, as an array and
    // not as a quoted string.
    app.handle().emit("deep-link://new-url", R"(["tandrel://open/projects/42"])");
    auto scripts = app.controls.evaluated_scripts("main");
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts.back(),
        R"(window.__TANDREL_SHELL__&&window.__TANDREL_SHELL__.__deliver(7,"deep-link://new-url",["tandrel://open/projects/42"]);)");

    // A page emitting an event reaches host listeners with its payload as JSON.
    std::vector<std::string> heard;
    app.handle().listen("ping", [&](std::string_view payload) { heard.emplace_back(payload); });
    call(2, "plugin:event|emit", json { { "event", "ping" }, { "payload", "tandrel://open/x" } }, service_page);
    // The page sent a plain text, so the host listener sees it with its JSON quotes. It has
    // arrived by the time call returns; the loop is not run in between.
    EXPECT_EQ(heard, std::vector<std::string> { "\"tandrel://open/x\"" });

    app.controls.page_replaced("main");
    // Counted after the replacement, so a script run by the replacement itself would not matter;
    // only the emit that follows must add none.
    auto before = app.controls.evaluated_scripts("main").size();
    app.handle().emit("deep-link://new-url", "[]");
    EXPECT_EQ(app.controls.evaluated_scripts("main").size(), before);
}

}
