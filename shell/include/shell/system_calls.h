// Plain system calls on files: a descriptor that closes itself, and the error
// of a call that failed on a path.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include <shell/result.h>

namespace shell {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the failure that a delayed write may only show here.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// "<what> <path>: <the system's description of error>".
inline Error system_failure(std::string_view what, std::filesystem::path const& path, int error)
{
    return Error { std::string(what) + " " + path.string() + ": " + std::strerror(error) };
}

}
