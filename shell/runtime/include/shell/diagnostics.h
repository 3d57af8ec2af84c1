// Diagnostic lines on standard error.
#pragma once

#include <concepts>
#include <span>
#include <string_view>

namespace shell {

// Writes the parts one after another, and one newline, to standard error with
// a single write, so that lines of different threads never interleave. Parts
// may hold text that a page or a server chose: control characters (C0, DEL,
// C1) are written as escapes ("\n", "\x1b", "\u009b"), and so is each byte
// that is not well-formed UTF-8 ("\xff"), so a part can neither end the line
// nor send a terminal a command. Backslashes stay as they are. A line of up to
// 512 bytes, escaped and with its newline, is put together on the stack, which
// makes it safe in a signal handler; a longer one that finds no memory is not
// written.
void write_diagnostic_line(std::span<std::string_view const> parts) noexcept;

template<class... Parts>
    requires(sizeof...(Parts) > 0 && (std::convertible_to<Parts const&, std::string_view> && ...))
void write_diagnostic_line(Parts const&... parts) noexcept
{
    std::string_view const views[] { std::string_view(parts)... };
    write_diagnostic_line(std::span<std::string_view const>(views));
}

}
