// A fixture for page calls through the shell on the in-memory backend, with
// the generated access table: calls from the window "main" as a given page,
// and their recorded answers.
#pragma once

#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include <context.h>
#include <memory_app.h>
#include <shell/access/page_call.h>
#include <shell/bridge/bridge.h>
#include <shell/local_scheme/local_scheme.h>
#include <weburl/url.h>

namespace page_calls {

using json = nlohmann::json;

struct Answer {
    base::Result<json> value;
    std::thread::id thread;
};

inline std::multimap<std::uint64_t, Answer>& answers()
{
    static std::multimap<std::uint64_t, Answer> all;
    return all;
}

inline void record(std::uint64_t call, base::Result<json> const& answer)
{
    answers().emplace(call, Answer { answer, std::this_thread::get_id() });
}

std::string const start_page = "tandrel-app://localhost/index.html";
std::string const service_page = "https://" TANDREL_SERVICE_DOMAIN "/dashboard";
std::string const service_origin = "https://" TANDREL_SERVICE_DOMAIN;

// The origin WebKit reports for a top-level document at `url`.
inline std::string origin_of(std::string const& url)
{
    if (shell::is_local_page(url, "tandrel-app"))
        return shell::local_origin("tandrel-app");
    auto parsed = weburl::parse(url);
    return parsed ? parsed->origin_text() : "null";
}

class Dispatch : public testing::Test {
protected:
    void SetUp() override { answers().clear(); }
    void TearDown() override { answers().clear(); }

    void build(std::vector<shell::Extension> extensions = {}, std::optional<std::string> bundle_type = {})
    {
        auto context = desktop::build_context(desktop::embedded_assets());
        if (bundle_type)
            context.package_info.bundle_type = *bundle_type;
        app = build_memory_app(std::move(extensions), {}, std::move(context));
        ASSERT_TRUE(app.app);
    }

    // A call from the top frame of the window "main", by default with the
    // origin of `url`.
    void call(std::uint64_t id, std::string message, std::string const& url = start_page,
        std::optional<std::string> origin = {})
    {
        call_from("main", id, std::move(message), url, std::move(origin));
    }

    // The same from the top frame of another window.
    void call_from(std::string const& window, std::uint64_t id, std::string message, std::string const& url,
        std::optional<std::string> origin = {})
    {
        shell::IncomingCall incoming {
            .message = std::move(message),
            .frame_url = url,
            .frame_origin = origin.value_or(origin_of(url)),
            .main_frame = true,
            .window = app.controls.window_record(window),
            .webview_label = window,
        };
        app.controls.page_call(std::move(incoming), id, record);
    }

    void call(std::uint64_t id, std::string const& key, json args, std::string const& url = start_page,
        std::optional<std::string> origin = {})
    {
        call(id, json { { "cmd", key }, { "args", std::move(args) } }.dump(), url, std::move(origin));
    }

    // The one answer of a call.
    base::Result<json> answer(std::uint64_t id)
    {
        EXPECT_EQ(answers().count(id), 1u) << "call " << id;
        auto found = answers().find(id);
        if (found == answers().end())
            return base::fail("no answer");
        return found->second.value;
    }

    // The one answer of a call that may come later: work on the task runtime
    // hands it to the event loop, which runs until it has come.
    base::Result<json> awaited_answer(std::uint64_t id)
    {
        while (!answers().contains(id)) {
            app.controls.run_pending();
            if (!answers().contains(id))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer(id);
    }

    MemoryApp app;
};

}

using page_calls::Dispatch;
