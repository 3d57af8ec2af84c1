#include "privileged_install.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gio/gio.h>
#include <base/file_descriptor.h>
#include <base/result.h>
#include <updater/minisign.h>
#include <updater/platform_profile.h>

#include "temporary_folder.h"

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
    explicit OutcomeSender(std::shared_ptr<PrivilegedOutcome> outcome) : outcome_(std::move(outcome)) { }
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
constexpr auto quiet = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);

GSubprocess* start_quietly(std::vector<std::string> const& arguments)
{
    std::vector<char const*> argv;
    for (auto const& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    return g_subprocess_newv(argv.data(), quiet, &error);
}

// pkexec exits with 126 when the prompt was dismissed and 127 when it could
// not authorise; the installer's own failure gives its status. All count as
// failure.
bool succeeded(GSubprocess* process) { return g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0; }

void on_program_ended(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SenderHandle> sender(static_cast<SenderHandle*>(data));
    auto* process = G_SUBPROCESS(source);
    g_autoptr(GError) error = nullptr;
    (*sender)->send(g_subprocess_wait_finish(process, result, &error) && succeeded(process));
}

// On the main thread: starts the program and returns at once; its end is
// reported from the main loop.
void start_program(std::vector<std::string> const& arguments, SenderHandle sender)
{
    g_autoptr(GSubprocess) process = start_quietly(arguments);
    if (!process)
        return;  // the sender, dropped, reports the failure
    // The pending wait holds its own reference to the process.
    g_subprocess_wait_async(process, nullptr, on_program_ended, std::make_unique<SenderHandle>(std::move(sender)).release());
}

bool run_on_this_thread(std::vector<std::string> const& arguments)
{
    g_autoptr(GSubprocess) process = start_quietly(arguments);
    g_autoptr(GError) error = nullptr;
    return process && g_subprocess_wait(process, nullptr, &error) && succeeded(process);
}

enum class Consent { Installed, Failed, Cancelled };

// Runs pkexec from the main thread, or from this one without a runner, and
// waits for it unless the application quits first.
Consent run_with_consent(std::vector<std::string> const& arguments, MainThreadRunner const& run_on_main_thread,
    CancellationPtr const& cancellation)
{
    if (!run_on_main_thread)
        return run_on_this_thread(arguments) ? Consent::Installed : Consent::Failed;

    auto outcome = std::make_shared<PrivilegedOutcome>();
    auto sender = std::make_shared<OutcomeSender>(outcome);
    bool const handed_over = run_on_main_thread([sender, arguments]() mutable { start_program(arguments, std::move(sender)); });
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

// The root installer: the one given, or the one shipped with the running
// application. None: nobody is asked for a password for nothing.
std::optional<std::filesystem::path> find_install_helper(std::filesystem::path const& given)
{
    if (!given.empty())
        return is_program(given) ? std::optional(given) : std::nullopt;
    auto const executable = running_executable();
    if (!executable)
        return std::nullopt;
    for (auto const& candidate : install_helper_candidates(*executable)) {
        if (is_program(candidate))
            return candidate;
    }
    return std::nullopt;
}

struct PackageFiles {
    TemporaryFolder folder;
    std::filesystem::path package;
    std::filesystem::path signature;
};

UpdateResult<> write_new_file(std::filesystem::path const& path, std::string_view content)
{
    base::FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        return update_error(UpdateError::Kind::Io, base::last_system_error().message());
    if (auto written = base::write_all(file.get(), content); !written)
        return update_error(UpdateError::Kind::Io, written.error().message());
    if (file.close() != 0)
        return update_error(UpdateError::Kind::Io, base::last_system_error().message());
    return {};
}

// What the installer reads: the package and its .minisig file, in a folder
// only this user may enter.
UpdateResult<PackageFiles> write_package_files(std::span<char const> package, std::vector<std::uint8_t> const& signature)
{
    auto folder = make_temporary_folder(system_temp_folder(), "tandrel-update-package-", FolderAccess::Private);
    if (!folder)
        return update_error(UpdateError::Kind::Io, folder.error().message());
    PackageFiles files { std::move(*folder), {}, {} };
    files.package = files.folder.path() / "package.tar.gz";
    files.signature = files.folder.path() / "package.tar.gz.minisig";
    TRY(write_new_file(files.package, std::string_view(package.data(), package.size())));
    TRY(write_new_file(files.signature, std::string_view(reinterpret_cast<char const*>(signature.data()), signature.size())));
    return files;
}

}

UpdateResult<> install_with_privileges(
    std::span<char const> package, std::filesystem::path const& install_location, InstallOptions const& options)
{
    auto const failed = [] { return update_error(UpdateError::Kind::Io, std::string(privileged_move_failed)); };
    auto const helper = find_install_helper(options.install_helper);
    auto const signature = decode_base64(options.signature);
    if (!helper || !signature)
        return failed();
    if (is_cancelled(options.cancellation))
        return update_error(UpdateError::Kind::Cancelled, cancelled_text);

    auto files = TRY(write_package_files(package, *signature));
    auto arguments = pkexec_arguments(*helper, files.package, files.signature, install_location);
    if (!options.pkexec.empty())
        arguments[0] = options.pkexec.native();
    switch (run_with_consent(arguments, options.run_on_main_thread, options.cancellation)) {
    case Consent::Installed:
        return {};
    case Consent::Cancelled:
        files.folder.keep();  // the installer may still run and read them
        return update_error(UpdateError::Kind::Cancelled, cancelled_text);
    case Consent::Failed:
        break;
    }
    return failed();
}

}
