/*
 * Runs the context builder on a temporary thread and passes its result back through a job record
 * on the caller's stack. The caller joins the thread before it reads the record. A builder that
 * throws or aborts ends the process, while a thread that cannot be created comes back as an error.
 */
#include "context_thread.h"

#include <csignal>
#include <cstring>
#include <optional>

#include <pthread.h>
#include <unistd.h>

#include <shell/diagnostics.h>

namespace desktop {

namespace {

constexpr std::string_view panic_line = "the generated application context panicked during creation";

struct ContextJob {
    ContextBuilder build;
    shell::EmbeddedAssets const* assets;
    std::optional<shell::Context> context;
};

// _exit runs no atexit handlers or static destructors, so a signal handler may end the process
// here.
[[noreturn]] void report_panic_and_exit()
{
    shell::write_diagnostic_line(panic_line);
    ::_exit(101);
}

extern "C" void on_abort_during_context_creation(int) { report_panic_and_exit(); }

extern "C" void* create_context(void* argument)
{
    auto& job = *static_cast<ContextJob*>(argument);
    pthread_setname_np(pthread_self(), "context-create");  // at most 15 characters
    try {
        job.context = job.build(*job.assets);
    } catch (...) {
        report_panic_and_exit();
    }
    return nullptr;
}

// While the builder runs, an abort anywhere ends the process with the one line
// and status 101 instead of a core dump.
struct AbortHandlerScope {
    struct sigaction previous {};

    AbortHandlerScope()
    {
        struct sigaction action {};
        action.sa_handler = on_abort_during_context_creation;
        sigemptyset(&action.sa_mask);
        sigaction(SIGABRT, &action, &previous);
    }
    ~AbortHandlerScope() { sigaction(SIGABRT, &previous, nullptr); }
    AbortHandlerScope(AbortHandlerScope const&) = delete;
    AbortHandlerScope& operator=(AbortHandlerScope const&) = delete;
};

}

base::Result<shell::Context> build_context_on_thread(ContextBuilder build, shell::EmbeddedAssets const& assets)
{
    ContextJob job { build, &assets, std::nullopt };

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The pthread calls return their error number instead of setting errno, so strerror gets it
    // directly.
    int error = pthread_attr_setstacksize(&attributes, context_thread_stack_size);

    // Signal handlers are process-wide, so installing this before the thread starts covers it too.
    AbortHandlerScope abort_handler;
    pthread_t thread {};
    if (error == 0)
        error = pthread_create(&thread, &attributes, create_context, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return base::fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));

    // The thread writes into this frame's job, so it must end before the function returns.
    pthread_join(thread, nullptr);
    if (!job.context)
        report_panic_and_exit();
    return std::move(*job.context);
}

}
