// Each extension's state slot: set by the extension, found by type, owned by
// the application and released with it.
#include <shell/extension_state.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../memory_app.h"

namespace {

struct Counter {
    int value = 0;
};

TEST(ExtensionState, AnExtensionFindsWhatItPutInItsSlot)
{
    auto extension = named_extension("counter");
    extension.initialize = [](shell::AppHandle const& app, nlohmann::json const*) -> base::Result<> {
        // The slot is filled during initialisation, so the state is there as soon as the build
        // returns.
        return shell::set_extension_state(app, "counter", std::make_shared<Counter>(Counter { 7 }));
    };
    auto app = build_memory_app({ extension, named_extension("other") });
    ASSERT_TRUE(app.app);

    auto counter = shell::extension_state<Counter>(app.handle(), "counter");
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->value, 7);
    // Each slot is the extension's own; another type finds nothing.
    EXPECT_FALSE(shell::extension_state<Counter>(app.handle(), "other"));
    // The slot is occupied here, but asking for a different type gives null instead of the stored
    // object read as the wrong type.
    EXPECT_FALSE(shell::extension_state<std::string>(app.handle(), "counter"));
}

TEST(ExtensionState, OnlyRegisteredExtensionsHaveASlot)
{
    auto app = build_memory_app({ named_extension("counter") });
    ASSERT_TRUE(app.app);
    // Setting state does not create a slot: the name must belong to a registered extension, and
    // the lookup below still finds nothing after the failure.
    auto set = shell::set_extension_state(app.handle(), "stranger", std::make_shared<Counter>());
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().message, "no extension named \"stranger\"");
    EXPECT_FALSE(shell::extension_state<Counter>(app.handle(), "stranger"));
}

TEST(ExtensionState, TheStateEndsWithTheApplication)
{
    // A weak pointer watches the object without keeping it alive, and is declared outside the
    // block so that it can be asked after the application is gone.
    std::weak_ptr<Counter> kept;
    {
        auto app = build_memory_app({ named_extension("counter") });
        ASSERT_TRUE(app.app);
        auto counter = std::make_shared<Counter>();
        kept = counter;
        // The test gives its own pointer away, so the next check speaks for the slot; with a copy
        // kept here it would pass whatever the slot held.
        ASSERT_TRUE(shell::set_extension_state(app.handle(), "counter", std::move(counter)));
        EXPECT_FALSE(kept.expired());
    }
    EXPECT_TRUE(kept.expired());
}

}
