#include <shell/diagnostics.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include <unistd.h>

#include <base/file_descriptor.h>
#include <shell/control_characters.h>
#include <weburl/utf8.h>

namespace shell {

namespace {

void write_to_standard_error(std::string_view bytes)
{
    base::ignore_failure(
        base::write_all(STDERR_FILENO, bytes), "a line that standard error does not take is lost; the caller goes on");
}

// The longest escape: "\u009b".
struct Escape {
    char text[6];
    std::size_t size;
    std::string_view view() const { return { text, size }; }
};

constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

Escape escape_byte(unsigned char byte) { return { { '\\', 'x', hex_digit(byte >> 4), hex_digit(byte) }, 4 }; }

Escape escape_control_character(char32_t code_point)
{
    switch (code_point) {
    case '\n':
        return { { '\\', 'n' }, 2 };
    case '\r':
        return { { '\\', 'r' }, 2 };
    case '\t':
        return { { '\\', 't' }, 2 };
    }
    if (code_point >= 0x80)
        return { { '\\', 'u', '0', '0', hex_digit(code_point >> 4), hex_digit(code_point) }, 6 };
    return escape_byte(static_cast<unsigned char>(code_point));
}

// Hands `emit` the text of `part` as a line shows it, in pieces: control
// characters escaped ("\n", "\x1b", "\u009b"), and every byte that is not
// well-formed UTF-8 too ("\xff"), so that neither a second line nor a
// terminal escape can be forged, whatever encoding the terminal reads.
template<class Emit>
void for_each_escaped_piece(std::string_view part, Emit&& emit)
{
    std::size_t plain_start = 0;
    std::size_t at = 0;
    while (at < part.size()) {
        auto const rest = part.substr(at);
        Escape escape;
        std::size_t escaped_size = control_character_size(rest);
        if (escaped_size != 0) {
            escape = escape_control_character(control_character_code_point(rest));
        } else if (auto const length = weburl::well_formed_utf8_length(rest)) {
            at += length;
            continue;
        } else {
            escape = escape_byte(static_cast<unsigned char>(rest[0]));
            escaped_size = 1;
        }
        emit(part.substr(plain_start, at - plain_start));
        emit(escape.view());
        at += escaped_size;
        plain_start = at;
    }
    emit(part.substr(plain_start));
}

template<class Emit>
void for_each_piece_of_line(std::span<std::string_view const> parts, Emit&& emit)
{
    for (auto part : parts)
        for_each_escaped_piece(part, emit);
    emit("\n");
}

}

void write_diagnostic_line(std::span<std::string_view const> parts) noexcept
{
    std::size_t size = 0;
    for_each_piece_of_line(parts, [&](std::string_view piece) { size += piece.size(); });

    char buffer[512];
    if (size <= sizeof buffer) {
        char* end = buffer;
        for_each_piece_of_line(parts, [&](std::string_view piece) { end = std::ranges::copy(piece, end).out; });
        write_to_standard_error({ buffer, size });
        return;
    }
    try {
        std::string line;
        line.reserve(size);
        for_each_piece_of_line(parts, [&](std::string_view piece) { line.append(piece); });
        write_to_standard_error(line);
    } catch (std::bad_alloc const&) {
        // Without memory for the line it is lost; the caller goes on.
    }
}

}
