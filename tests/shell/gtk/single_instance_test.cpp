#include <sys/wait.h>

#include <future>

#include "gtk_app.h"

using namespace shell;

TEST(GtkSingleInstance, ASecondLaunchHandsItsLinksToTheRunningInstance)
{
    GtkTestApp test;
    std::vector<std::string> opened;
    Extension links;
    links.name = "links";
    links.on_open_urls = [&](AppHandle const& app, std::vector<std::string> const& urls) {
        EXPECT_TRUE(app.on_main_thread());
        opened = urls;
        app.exit(0);
    };
    std::promise<int> second_status;
    auto built = test.build("<!doctype html><p>first</p>", { links }, [&](AppHandle const& app) -> Result<> {
        app.spawn([&] {
            auto command = std::string(SHELL_SECOND_LAUNCH) + " 'tandrel://open/projects/42?tab=files' --flag";
            int status = std::system(command.c_str());
            second_status.set_value(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    EXPECT_EQ(second_status.get_future().get(), 0) << "the later launch ends at once, showing nothing";
    EXPECT_EQ(opened, (std::vector<std::string> { "tandrel://open/projects/42?tab=files" }));
}
