/*
 * Checks how build_context_on_thread runs a builder: the stack size and name of its thread, the
 * process exit when the builder aborts or throws, and the SIGABRT handler in place afterwards. The
 * tests pass small builders of their own. measuring_builder writes what it finds about its thread
 * into two globals, which the first test reads once the call has returned.
 */
#include <context_thread.h>

#include <stdexcept>

#include <gtest/gtest.h>
#include <pthread.h>

namespace {

std::size_t observed_stack_size = 0;
std::string observed_thread_name;

shell::Context measuring_builder(shell::EmbeddedAssets const&)
{
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &observed_stack_size);
    pthread_attr_destroy(&attributes);
    // Linux limits a thread name to 16 bytes with its terminator; "context-create" takes 15.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    observed_thread_name = name;

    shell::Context context;
    context.config.product_name = "Tandrel";
    return context;
}

shell::Context aborting_builder(shell::EmbeddedAssets const&) { std::abort(); }

shell::Context throwing_builder(shell::EmbeddedAssets const&) { throw std::bad_alloc(); }

// Makes new threads default to a small stack while it lives: under the usual
// `ulimit -s` a plain thread already gets 8 MiB, which would hide a thread
// that never asked for its size.
class SmallDefaultThreadStack {
public:
    SmallDefaultThreadStack()
    {
        // The default belongs to the whole process, so it is saved here and put back by the
        // destructor for later tests.
        pthread_getattr_default_np(&saved_);
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 256 * 1024);
        pthread_setattr_default_np(&small);
        pthread_attr_destroy(&small);
    }
    ~SmallDefaultThreadStack()
    {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

TEST(ContextThread, BuildsOnAnEightMebibyteThread)
{
    SmallDefaultThreadStack small_default;
    auto context = desktop::build_context_on_thread(measuring_builder, shell::EmbeddedAssets {});
    ASSERT_TRUE(context);
    EXPECT_EQ(context->config.product_name, "Tandrel");
    EXPECT_GE(observed_stack_size, 8u * 1024 * 1024);
    EXPECT_EQ(observed_thread_name, "context-create");
}

TEST(ContextThreadDeathTest, AnAbortingBuilderEndsWithOneLineAndStatus101)
{
    // This style runs the test binary afresh for each death test, so the child does not inherit a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(desktop::build_context_on_thread(aborting_builder, shell::EmbeddedAssets {}),
        testing::ExitedWithCode(101), "^the generated application context panicked during creation\n$");
    // An exception leaving the builder must end just as an abort does.
    EXPECT_EXIT(desktop::build_context_on_thread(throwing_builder, shell::EmbeddedAssets {}),
        testing::ExitedWithCode(101), "^the generated application context panicked during creation\n$");
}

TEST(ContextThread, RestoresTheAbortHandlerAfterwards)
{
    struct sigaction before {}, after {};
    sigaction(SIGABRT, nullptr, &before);
    ASSERT_TRUE(desktop::build_context_on_thread(measuring_builder, shell::EmbeddedAssets {}));
    sigaction(SIGABRT, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}
