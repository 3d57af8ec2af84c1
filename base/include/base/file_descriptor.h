// A file descriptor owned by one object, whole reads and writes on one that
// go on after interruptions, and the error of a call that failed on a path.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <unistd.h>

#include <base/result.h>

namespace base {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : fd_(fd)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, reporting the failure that a delayed write may only show here.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

inline std::error_code last_system_error() { return { errno, std::system_category() }; }

// "<what> <path>: <the system's description of error>".
inline Error system_failure(std::string_view what, std::filesystem::path const& path, int error)
{
    return Error { std::string(what) + " " + path.string() + ": " + std::strerror(error) };
}

// Writes all of `content`.
inline Expected<void, std::error_code> write_all(int fd, std::string_view content)
{
    while (!content.empty()) {
        auto const written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_system_error());
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Reads to the end of the file. More than `limit` bytes fail with
// file_too_large: a file may grow while it is read, so its size at the start
// (`size_hint`, which only saves reallocations) proves nothing.
inline Expected<std::string, std::error_code> read_to_end(int fd, std::size_t limit, std::size_t size_hint = 0)
{
    std::string text;
    text.reserve(std::min(size_hint, limit));
    char buffer[65536];
    while (true) {
        auto const count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_system_error());
        }
        if (count == 0)
            return text;
        if (static_cast<std::size_t>(count) > limit - text.size())
            return std::unexpected(std::make_error_code(std::errc::file_too_large));
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

}
