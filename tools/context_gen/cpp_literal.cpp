/*
 * Turns raw bytes into C++ source text, as a quoted literal or a braced initialiser, working byte
 * by byte without regard to text encoding.
 */
#include "cpp_literal.h"

#include <cstdio>

namespace context_gen {

std::string string_literal(std::string_view bytes)
{
    std::string out = "\"";
    for (char c : bytes) {
        // Where char is signed, 0xE9 would be negative; as unsigned it fails the printable test
        // and is written as \351.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Three octal digits always end the escape, whatever character follows.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out += escape;
        }
    }
    out += '"';
    return out;
}

std::string byte_list(std::span<std::uint8_t const> bytes)
{
    std::string out = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += i % 16 == 0 ? "\n    " : " ";
        char hex[6];
        std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
        out += hex;
    }
    out += "\n}";
    return out;
}

}
