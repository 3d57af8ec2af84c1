#include <updater/install_lock.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace updater {

namespace {

constexpr std::chrono::milliseconds poll_interval { 100 };

// Installations of all folders in this process share one lock: there is only
// ever one application folder per process.
std::timed_mutex& process_install_mutex()
{
    static std::timed_mutex mutex;
    return mutex;
}

// Waits a little; false when the application is quitting.
bool pause(CancellationPtr const& cancellation)
{
    if (!cancellation) {
        std::this_thread::sleep_for(poll_interval);
        return true;
    }
    return !cancellation->wait_for(poll_interval);
}

std::unexpected<UpdateError> cancelled() { return update_cancelled(); }

}

InstallLock::InstallLock(std::unique_lock<std::timed_mutex> process_lock, int file, bool waited)
    : process_lock_(std::move(process_lock))
    , file_(file)
    , waited_(waited)
{
}

InstallLock::InstallLock(InstallLock&& other) noexcept
    : process_lock_(std::move(other.process_lock_))
    , file_(std::exchange(other.file_, -1))
    , waited_(other.waited_)
{
}

InstallLock::~InstallLock()
{
    // Closing the file releases its lock.
    if (file_ >= 0)
        close(file_);
}

UpdateResult<InstallLock> InstallLock::acquire(std::filesystem::path const& lock_file,
    CancellationPtr const& cancellation, std::function<void()> const& on_waiting)
{
    bool waited = false;
    auto const note_wait = [&] {
        if (!waited && on_waiting)
            on_waiting();
        waited = true;
    };

    std::unique_lock process_lock(process_install_mutex(), std::defer_lock);
    while (!process_lock.try_lock()) {
        note_wait();
        if (!pause(cancellation))
            return cancelled();
    }

    // The file stays when the installation ends: removing it would let two
    // later installations lock two different files of the same name. A link
    // put in its place is never followed.
    int const file = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
    if (file < 0)
        return update_error(
            "cannot open the installation lock " + lock_file.native() + ": " + std::system_category().message(errno));
    while (flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            auto const text = std::system_category().message(errno);
            close(file);
            return update_error("cannot lock " + lock_file.native() + ": " + text);
        }
        note_wait();
        if (!pause(cancellation)) {
            close(file);
            return cancelled();
        }
    }
    return InstallLock(std::move(process_lock), file, waited);
}

}
