#include "privileged_install.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ascii/ascii.h>
#include <base/file_descriptor.h>
#include <base/ignore_status.h>
#include <base/result.h>
#include <updater/folder_at.h>
#include <updater/minisign.h>
#include <updater/platform_profile.h>
#include <updater/root_only.h>

namespace updater {

namespace {

// A single answer from the main thread. If the function handed over is dropped
// without running, or the program's end is never reported (the event loop
// ended), the waiting side learns so.
struct PrivilegedOutcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> installed;
};

class OutcomeSender {
public:
    explicit OutcomeSender(std::shared_ptr<PrivilegedOutcome> outcome)
        : outcome_(std::move(outcome))
    {
    }
    OutcomeSender(OutcomeSender const&) = delete;
    OutcomeSender& operator=(OutcomeSender const&) = delete;
    ~OutcomeSender() { send(false); }

    void send(bool installed)
    {
        if (!outcome_)
            return;
        {
            std::lock_guard lock(outcome_->mutex);
            if (!outcome_->installed)
                outcome_->installed = installed;
        }
        outcome_->changed.notify_all();
        outcome_.reset();
    }

private:
    std::shared_ptr<PrivilegedOutcome> outcome_;
};

using SenderHandle = std::shared_ptr<OutcomeSender>;

// What pkexec and the installer print may quote the package's entry names,
// which a server chose: the update reports its own single line instead.
constexpr auto quiet =
    static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);

// The package reaches the root installer as its standard input.
using PackageInput = std::shared_ptr<base::FileDescriptor const>;

GSubprocess* start_quietly(std::vector<std::string> const& arguments, PackageInput const& input)
{
    std::vector<char const*> argv;
    for (auto const& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(quiet);
    // The launcher takes a copy of its own, which it closes once the program has started.
    int const copy = fcntl(input->get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    g_subprocess_launcher_take_stdin_fd(launcher, copy);
    g_autoptr(GError) error = nullptr;
    return g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
}

// pkexec exits with 126 when the prompt was dismissed and 127 when it could
// not authorise; the installer's own failure gives its status. All count as
// failure.
bool succeeded(GSubprocess* process)
{
    return g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
}

void on_program_ended(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SenderHandle> sender(static_cast<SenderHandle*>(data));
    auto* process = G_SUBPROCESS(source);
    g_autoptr(GError) error = nullptr;
    (*sender)->send(g_subprocess_wait_finish(process, result, &error) && succeeded(process));
}

// On the main thread: starts the program and returns at once; its end is
// reported from the main loop.
void start_program(std::vector<std::string> const& arguments, PackageInput const& input, SenderHandle sender)
{
    g_autoptr(GSubprocess) process = start_quietly(arguments, input);
    if (!process)
        return;  // the sender, dropped, reports the failure
    // The pending wait holds its own reference to the process.
    g_subprocess_wait_async(
        process, nullptr, on_program_ended, std::make_unique<SenderHandle>(std::move(sender)).release());
}

bool run_on_this_thread(std::vector<std::string> const& arguments, PackageInput const& input)
{
    g_autoptr(GSubprocess) process = start_quietly(arguments, input);
    g_autoptr(GError) error = nullptr;
    return process && g_subprocess_wait(process, nullptr, &error) && succeeded(process);
}

enum class Consent { Installed, Failed, Cancelled };

// Runs pkexec from the main thread, or from this one without a runner, and
// waits for it unless the application quits first.
Consent run_with_consent(std::vector<std::string> const& arguments, PackageInput const& input,
    MainThreadRunner const& run_on_main_thread, CancellationPtr const& cancellation)
{
    if (!run_on_main_thread)
        return run_on_this_thread(arguments, input) ? Consent::Installed : Consent::Failed;

    auto outcome = std::make_shared<PrivilegedOutcome>();
    auto sender = std::make_shared<OutcomeSender>(outcome);
    bool const handed_over = run_on_main_thread(
        [sender, arguments, input]() mutable { start_program(arguments, input, std::move(sender)); });
    sender.reset();
    if (!handed_over)
        return Consent::Failed;

    std::unique_lock lock(outcome->mutex);
    while (!outcome->installed) {
        if (is_cancelled(cancellation))
            return Consent::Cancelled;
        outcome->changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    return *outcome->installed ? Consent::Installed : Consent::Failed;
}

bool is_program(std::filesystem::path const& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The package as a file in memory, with no name in any folder: the root
// installer reads it from the descriptor it inherits and opens no path of the
// user's, and nothing is left behind whichever way the installation ends,
// even when the application quits while the prompt is open.
UpdateResult<PackageInput> package_input(std::span<char const> package)
{
    auto file = std::make_shared<base::FileDescriptor>(memfd_create("tandrel-update-package", MFD_CLOEXEC));
    if (!file->valid())
        return update_error(base::last_system_error().message());
    if (auto written = base::write_all(file->get(), std::string_view(package.data(), package.size())); !written)
        return update_error(written.error().message());
    // Read from its start, as a file given with `<` is.
    if (lseek(file->get(), 0, SEEK_SET) != 0)
        return update_error(base::last_system_error().message());
    return file;
}

// The root installer replaces only a folder that nobody but root may change;
// for any other nobody is asked for a password.
UpdateResult<> check_root_may_replace(std::filesystem::path const& install_location)
{
    auto reason = [&]() -> std::optional<UpdateError> {
        auto opened = open_root_only_folder(install_location);
        if (!opened)
            return opened.error();
        if (auto version = root_only_marker_version(opened->folder.get(), install_location); !version)
            return version.error();
        return std::nullopt;
    }();
    if (!reason)
        return {};
    return update_error("Refusing to update " + install_location.native() + " with an administrator's password: "
        + reason->text + "; a folder that others than root may change is updated by whoever may change it");
}

// The folders earlier versions made for the package and its signature: this
// prefix and six letters or digits.
constexpr std::string_view package_folder_prefix = "tandrel-update-package-";

bool is_package_folder_name(std::string_view name)
{
    if (!name.starts_with(package_folder_prefix) || name.size() != package_folder_prefix.size() + 6)
        return false;
    return std::ranges::all_of(
        name.substr(package_folder_prefix.size()), [](char c) { return ascii::is_alphanumeric(c); });
}

}

void remove_stale_package_folders(std::filesystem::path const& temp_folder)
{
    base::FileDescriptor folder(open(temp_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return;
    for (auto const& name : names_starting_with(folder.get(), std::string(package_folder_prefix))) {
        struct stat status {};
        if (!is_package_folder_name(name) || fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode) || status.st_uid != geteuid())
            continue;
        base::ignore_false(
            remove_tree_at(folder.get(), name), "what cannot be removed now is tried again at the next start");
    }
}

UpdateResult<> install_with_privileges(
    std::span<char const> package, std::filesystem::path const& install_location, InstallOptions const& options)
{
    auto const failed = [] { return update_error(std::string(privileged_move_failed)); };
    TRY(check_root_may_replace(install_location));
    auto const helper = options.install_helper.empty() ? install_helper_for(install_location) : options.install_helper;
    if (!is_program(helper) || !decode_base64(options.signature))
        return failed();
    if (is_cancelled(options.cancellation))
        return update_cancelled();

    auto const input = TRY(package_input(package));
    auto arguments = pkexec_arguments(helper, install_location, options.signature);
    if (!options.pkexec.empty())
        arguments[0] = options.pkexec.native();
    switch (run_with_consent(arguments, input, options.run_on_main_thread, options.cancellation)) {
    case Consent::Installed:
        return {};
    case Consent::Cancelled:
        // The installer, if the prompt is still answered, reads its own
        // descriptor of the package: nothing here needs keeping.
        return update_cancelled();
    case Consent::Failed:
        break;
    }
    return failed();
}

}
