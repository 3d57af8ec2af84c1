// One installation into an application folder at a time: a lock for the threads
// of this process and a lock file for other processes.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include <updater/cancellation.h>
#include <updater/update_error.h>

namespace updater {

class InstallLock {
public:
    // Waits until no other installation holds the folder's locks. `on_waiting`
    // is called once if it has to wait; a raised cancellation ends the wait.
    static UpdateResult<InstallLock> acquire(std::filesystem::path const& lock_file,
        CancellationPtr const& cancellation, std::function<void()> const& on_waiting);

    InstallLock(InstallLock&&) noexcept;
    InstallLock& operator=(InstallLock&&) = delete;
    ~InstallLock();

    // True when another installation held the folder first.
    bool waited() const { return waited_; }

private:
    InstallLock(std::unique_lock<std::timed_mutex> process_lock, int file, bool waited);

    std::unique_lock<std::timed_mutex> process_lock_;
    int file_ = -1;
    bool waited_ = false;
};

}
