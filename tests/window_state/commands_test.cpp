/*
 * Drives the window-state commands through a test application and checks their answers, the window
 * itself and the record saved in the file. Most tests use call, which hands back the answer; the
 * last two use invoke with a callback, because there the order of work between threads matters.
 * The test's own thread plays the main thread, so work queued for it proceeds only when
 * run_pending is called. Where a ConfigHome is used it is declared before the application and so
 * outlives it.
 */
#include <atomic>
#include <thread>

#include "window_state_app.h"

using namespace window_state;

TEST(WindowStateCommands, RefuseFlagsAboveTheSixthBitAndUnknownLabelsWithTheirTexts)
{
    ConfigHome home;
    auto app = build_window_state_app();
    struct Case {
        char const* command;
        nlohmann::json args;
        std::string error;
    };
    // Six flag bits give a highest valid value of 63, so 64 sets only the seventh bit and 127 sets
    // it beside the valid ones. The text "63" is not converted to a number. Flags are checked
    // before the label is looked up: "nope" with 64 reports the flags, and with 63, or no flags,
    // the label.
    Case cases[] = {
        { "save_window_state", { { "flags", 64 } }, "Invalid state flags bits: 64" },
        { "save_window_state", { { "flags", 127 } }, "Invalid state flags bits: 127" },
        { "save_window_state", { { "flags", "63" } },
            "invalid args `flags` for command `save_window_state`: expected an unsigned number" },
        { "save_window_state", { { "flags", -1 } },
            "invalid args `flags` for command `save_window_state`: expected an unsigned number" },
        { "restore_state", { { "label", "nope" }, { "flags", 64 } }, "Invalid state flags bits: 64" },
        { "restore_state", { { "label", "nope" } }, "Couldn't find window with label: nope" },
        { "restore_state", { { "label", "nope" }, { "flags", 63 } }, "Couldn't find window with label: nope" },
        { "restore_state", nlohmann::json::object(),
            "invalid args `label` for command `restore_state`: expected a text" },
    };
    for (auto const& [command, args, error] : cases) {
        SCOPED_TRACE(args.dump());
        auto answer = app.call(command, args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, error);
    }
    // The application is still running here, so this looks at the refused calls alone, before any
    // exit.
    EXPECT_FALSE(std::filesystem::exists(home.file())) << "a refused save writes nothing";
}

TEST(WindowStateCommands, FilenameAnswersTheFileName)
{
    auto app = build_window_state_app();
    EXPECT_EQ(app.call("filename").value(), ".window-state.json");
}

TEST(WindowStateCommands, SaveWritesTheFileNowWithTheGivenFlags)
{
    ConfigHome home;
    auto app = build_window_state_app();
    auto window = app.window();
    // Both properties now differ from a plain window, so the saved record shows which of them the
    // flags let through.
    ASSERT_TRUE(window.set_decorations(false));
    ASSERT_TRUE(window.set_fullscreen(true));

    // A successful save answers with JSON null, not with the record.
    ASSERT_TRUE(
        app.call("save_window_state", { { "flags", static_cast<int>(StateFlags::FULLSCREEN) } }).value().is_null());
    auto record = home.cache().at("main");
    EXPECT_TRUE(record.fullscreen);
    EXPECT_TRUE(record.decorated) << "decorations were not in the set";

    // A JSON null for the flags is accepted like a missing argument. This second save picks up the
    // decorations that the first left out.
    ASSERT_TRUE(app.call("save_window_state", { { "flags", nullptr } }));
    EXPECT_FALSE(home.cache().at("main").decorated) << "no flags means all";
}

TEST(WindowStateCommands, RestorePutsTheWindowBackAsRecorded)
{
    ConfigHome home;
    auto app = build_window_state_app();
    auto window = app.window();
    // Changes that send no event leave the record as it was.
    ASSERT_TRUE(window.set_decorations(false));
    // Maximizing is the control: the restore below names only decorations, so this state has to
    // survive it.
    ASSERT_TRUE(window.maximize());
    ASSERT_TRUE(
        app.call("restore_state", { { "label", "main" }, { "flags", static_cast<int>(StateFlags::DECORATIONS) } })
            .value()
            .is_null());
    EXPECT_TRUE(window.is_decorated().value());
    EXPECT_TRUE(window.is_maximized().value()) << "only the decorations were restored";
}

// Saves wait for window queries that the main thread answers, while the main
// thread takes the cache lock for close requests and moves. With a save that
// held the lock while it waited, this would hang.
TEST(WindowStateCommands, SavesFromWorkersNeverWaitOnCloseRequestsAndMoves)
{
    ConfigHome home;
    auto keep_open = named_extension("keep-open");
    // Without this handler the first close request could close "main", and the moves that follow
    // need it open.
    keep_open.on_window_event = [](shell::Window const&, shell::WindowEvent const& event) {
        if (event.kind == shell::WindowEvent::Kind::CloseRequested)
            event.prevent_close();
    };
    auto app = build_window_state_app(window_state_context(), [](shell::MemoryControls&) { }, { keep_open });
    auto window = app.window();

    constexpr int saves = 200;
    // The callbacks may run on other threads than the loop that reads these counters, hence the
    // atomics.
    std::atomic<int> answered = 0;
    std::atomic<int> failed = 0;
    for (int i = 0; i < saves; ++i) {
        app.invoke("save_window_state", nlohmann::json::object(), [&](base::Result<nlohmann::json> result) {
            // The failure is counted before the answer, so once the loop sees all 200 answers, no
            // failure is still to be added.
            failed += !result;
            ++answered;
        });
    }
    // The deadline is looked at only between steps: it ends a wait for missing answers, not a step
    // that blocks.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each step mixes a close request, a move and a resize with the pending saves. The remainders
    // keep the values in range: step 1234 gives x 234 and width 1234.
    for (std::int32_t step = 0; answered < saves && std::chrono::steady_clock::now() < deadline; ++step) {
        app.controls.request_close("main");
        ASSERT_TRUE(window.set_position({ step % 1000, 10 }));
        ASSERT_TRUE(window.set_size({ 1000 + static_cast<std::uint32_t>(step % 500), 700 }));
        // Answers the window queries the saves are waiting for; without it none of them could
        // finish.
        app.controls.run_pending();
    }
    EXPECT_EQ(answered, saves);
    EXPECT_EQ(failed, 0);
    // Handles what the last step left in the queue before the exit.
    app.controls.run_pending();
    app.exit();
    auto record = home.cache().at("main");
    // The last save may have read the window before the last move, so the file has to be brought
    // up to date by the exit for this to hold.
    EXPECT_EQ(record.x, window.outer_position().value().x);
}

TEST(WindowStateCommands, ARestoreWaitingForTheMainThreadFailsWhenTheApplicationExits)
{
    ConfigHome home;
    auto app = build_window_state_app();
    std::promise<base::Result<nlohmann::json>> answer;
    auto answered = answer.get_future();
    // The promise takes one value only, and a second set_value would throw, so the command has to
    // answer exactly once.
    app.invoke("restore_state", { { "label", "main" } },
        [&](base::Result<nlohmann::json> result) { answer.set_value(std::move(result)); });
    // The exit drops the restore the task handed to the event loop, or the task
    // finds the loop gone; either way it answers. This thread never runs the queue.
    app.exit();
    // The bounded wait turns a missing answer into a failed assertion; get() alone would block for
    // good.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto result = answered.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the event loop has ended");
}
