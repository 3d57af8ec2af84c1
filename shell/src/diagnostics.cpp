/*
 * Joins the parts of a diagnostic line in one buffer before writing it to standard error, on the
 * stack when short and on the heap otherwise.
 */
#include <shell/diagnostics.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <unistd.h>

namespace shell {

namespace {

void write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        auto written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        // write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}

void write_diagnostic_line(std::span<std::string_view const> parts) noexcept
{
    // Starts at 1 for the newline: 511 bytes of text still fit the stack buffer, 512 do not.
    std::size_t size = 1;
    for (auto part : parts)
        size += part.size();

    char buffer[512];
    if (size <= sizeof buffer) {
        char* end = buffer;
        for (auto part : parts)
            end = std::ranges::copy(part, end).out;
        *end = '\n';
        write_all({ buffer, size });
        return;
    }
    try {
        std::string line;
        line.reserve(size);
        for (auto part : parts)
            line.append(part);
        line.push_back('\n');
        write_all(line);
    } catch (std::bad_alloc const&) {
        // Without memory for the line it is lost; the caller goes on.
    }
}

}
