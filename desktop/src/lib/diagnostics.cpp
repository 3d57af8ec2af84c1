/*
 * Both overloads join the text and its newline in one contiguous buffer, then pass it to
 * write_all, which goes straight to the descriptor, past any stdio buffering.
 */
#include "diagnostics.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace desktop {

namespace {

void write_all(std::string_view bytes)
{
    // The kernel may accept fewer bytes than offered, so the loop continues with the rest. An
    // interrupted call is retried; any other error drops what remains.
    while (!bytes.empty()) {
        ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}

void write_diagnostic_line(std::string_view line)
{
    // Short lines (the signal-handler case) go out without touching the heap.
    char buffer[256];
    // Strictly less leaves room for the newline: 255 bytes fill the buffer exactly, 256 go to the
    // heap.
    if (line.size() < sizeof buffer) {
        line.copy(buffer, line.size());
        buffer[line.size()] = '\n';
        write_all({ buffer, line.size() + 1 });
        return;
    }
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line).push_back('\n');
    write_all(text);
}

void write_diagnostic_line(std::string_view prefix, std::string_view text)
{
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line.append(prefix).append(text).push_back('\n');
    write_all(line);
}

}
