// Every command the access table admits to some page has a handler: one of the
// shell's own, or a command of the extension the application registers under
// the command's module. A page never meets "Command … not found" for a
// command it may call.
#include <algorithm>

#include <gtest/gtest.h>

#include <context.h>
#include <extensions.h>
#include <shell/access/page_call.h>
#include <shell/bridge/bridge.h>

namespace {

TEST(CommandHandlers, EveryAdmittedCommandHasAHandler)
{
    auto context = desktop::build_context(desktop::embedded_assets());
    auto extensions = desktop::startup_extensions("https://tandrel.app");
    ASSERT_TRUE(extensions) << extensions.error().message;
    auto core = shell::core_command_keys();
    std::vector<std::string> without_handler;
    for (auto const& [key, entries] : context.access.allowed) {
        auto [module, command] = shell::split_command_key(key);
        auto extension = std::ranges::find(*extensions, module, &shell::Extension::name);
        bool handled = extension != extensions->end() ? extension->commands.contains(command)
                                                      : std::ranges::find(core, key) != core.end();
        if (!handled)
            without_handler.push_back(key);
    }
    EXPECT_EQ(context.access.allowed.size(), 104u);
    EXPECT_EQ(without_handler, std::vector<std::string> {});
}

}
