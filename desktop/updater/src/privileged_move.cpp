#include "privileged_move.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <gio/gio.h>
#include <updater/platform_profile.h>

#include "process.h"

namespace updater {

namespace {

// A single answer from the main thread. If the function handed over is dropped
// without running, or the program's end is never reported (the event loop
// ended), the waiting side learns so.
struct PrivilegedOutcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> moved;
};

class OutcomeSender {
public:
    explicit OutcomeSender(std::shared_ptr<PrivilegedOutcome> outcome) : outcome_(std::move(outcome)) { }
    OutcomeSender(OutcomeSender const&) = delete;
    OutcomeSender& operator=(OutcomeSender const&) = delete;
    ~OutcomeSender() { send(false); }

    void send(bool moved)
    {
        if (!outcome_)
            return;
        {
            std::lock_guard lock(outcome_->mutex);
            if (!outcome_->moved)
                outcome_->moved = moved;
        }
        outcome_->changed.notify_all();
        outcome_.reset();
    }

private:
    std::shared_ptr<PrivilegedOutcome> outcome_;
};

using SenderHandle = std::shared_ptr<OutcomeSender>;

void on_program_ended(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SenderHandle> sender(static_cast<SenderHandle*>(data));
    auto* process = G_SUBPROCESS(source);
    g_autoptr(GError) error = nullptr;
    // pkexec exits with 126 when the prompt was dismissed and 127 when it could
    // not authorise; the command's own failure gives its status. All count as failure.
    bool const moved = g_subprocess_wait_finish(process, result, &error) && g_subprocess_get_if_exited(process)
        && g_subprocess_get_exit_status(process) == 0;
    (*sender)->send(moved);
}

// On the main thread: starts the program and returns at once; its end is
// reported from the main loop.
void start_program(std::vector<std::string> const& arguments, SenderHandle sender)
{
    std::vector<char const*> argv;
    for (auto const& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GSubprocess) process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process)
        return;  // the sender, dropped, reports the failure
    // The pending wait holds its own reference to the process.
    g_subprocess_wait_async(process, nullptr, on_program_ended, std::make_unique<SenderHandle>(std::move(sender)).release());
}

}

UpdateResult<> move_with_privileges(std::filesystem::path const& install_location, std::filesystem::path const& staging,
    MainThreadRunner const& run_on_main_thread, CancellationPtr const& cancellation)
{
    auto const failed = [] { return update_error(UpdateError::Kind::Io, std::string(privileged_move_failed)); };
    auto const arguments = pkexec_arguments(privileged_move_command(install_location, staging));
    if (!run_on_main_thread) {
        auto const status = run_program(arguments);
        return status && *status == 0 ? UpdateResult<> {} : failed();
    }

    auto outcome = std::make_shared<PrivilegedOutcome>();
    auto sender = std::make_shared<OutcomeSender>(outcome);
    bool const handed_over = run_on_main_thread([sender, arguments]() mutable { start_program(arguments, std::move(sender)); });
    sender.reset();
    if (!handed_over)
        return failed();

    std::unique_lock lock(outcome->mutex);
    while (!outcome->moved) {
        if (is_cancelled(cancellation))
            return update_error(UpdateError::Kind::Cancelled, cancelled_text);
        outcome->changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    return *outcome->moved ? UpdateResult<> {} : failed();
}

}
