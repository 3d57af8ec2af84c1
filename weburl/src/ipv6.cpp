/*
 * Converts between IPv6 text without brackets and eight 16-bit pieces. The parser fills pieces
 * from the left, notes where "::" stood, and at the end moves the pieces after it to the
 * right-hand end. The serialiser goes the other way and picks the zero run to shorten itself, so
 * "::" need not reappear where the input had it.
 */
#include <ascii/ascii.h>

#include "host.h"

namespace weburl::detail {

base::Expected<Ipv6Address, ParseError> parse_ipv6(std::string_view input)
{
    auto invalid = [] { return std::unexpected(error("invalid IPv6 address")); };
    Ipv6Address address {};
    std::size_t piece_index = 0;
    // Index of the first piece after "::"; empty while none has been seen, which is how a second
    // one is detected.
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Yields a NUL past the end, which a real NUL byte in the input also gives; hence the separate
    // end checks.
    auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    auto at_end = [&] { return pointer >= input.size(); };

    if (at(pointer) == ':' && !at_end()) {
        if (at(pointer + 1) != ':' || pointer + 1 >= input.size())
            return invalid();
        pointer += 2;
        // "::" stands for at least one zero piece, so one index is skipped and left at zero.
        ++piece_index;
        compress = piece_index;
    }
    while (!at_end()) {
        if (piece_index == 8)
            return invalid();
        // The colon after a piece is consumed together with that piece, so a colon here is the
        // second of a "::".
        if (input[pointer] == ':') {
            if (compress)
                return invalid();
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && !at_end() && ascii::is_hex_digit(input[pointer])) {
            value = value * 0x10 + ascii::hex_value(input[pointer]);
            ++pointer;
            ++length;
        }
        if (!at_end() && input[pointer] == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0)
                return invalid();
            // The digits were read as hex; step back to read them again as decimal.
            pointer -= length;
            // The dotted form fills two pieces, so it can start at index 6 at the latest.
            if (piece_index > 6)
                return invalid();
            int numbers_seen = 0;
            while (!at_end()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (input[pointer] == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return invalid();
                }
                if (at_end() || !ascii::is_digit(input[pointer]))
                    return invalid();
                while (!at_end() && ascii::is_digit(input[pointer])) {
                    unsigned number = input[pointer] - '0';
                    // An empty value means no digit yet. A zero followed by another digit is
                    // refused, so "01" fails while "0" passes.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return invalid();
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return invalid();
                    ++pointer;
                }
                // Two decimal numbers share a piece: 192 then 168 gives 192 * 256 + 168 = 0xC0A8.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return invalid();
            break;
        }
        if (!at_end() && input[pointer] == ':') {
            ++pointer;
            // A single colon at the end, as in "1:", has no piece after it.
            if (at_end())
                return invalid();
        } else if (!at_end()) {
            return invalid();
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Swaps the pieces after "::" with the zeros at the end, last one first. For "1::2:3" the
        // index ends at 4 with compress at 2, so two swaps move 3 to piece 7 and 2 to piece 6.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return invalid();
    }
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
std::string serialize_ipv6(Ipv6Address const& address)
{
    // The first longest run of two or more zero pieces is compressed.
    std::optional<std::size_t> compress;
    // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison below keeps
    // the first of equal runs. In 1:0:0:2:0:0:0:3 the run at index 4 wins, giving "1:0:0:2::3".
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t run = 0;
        while (i + run < 8 && address[i + run] == 0)
            ++run;
        if (run > longest) {
            longest = run;
            compress = i;
        }
        i += run ? run : 1;
    }
    std::string output;
    bool ignore0 = false;
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0)
            continue;
        ignore0 = false;
        if (compress == i) {
            // After an earlier piece one colon is already written, so only the second is added.
            output += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        auto piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (piece >> shift) & 0xF;
            // Skips leading zeros but keeps the last digit, so 0x00A0 prints as "a0" and zero as
            // "0".
            if (digit || started || shift == 0) {
                output += hex[digit];
                started = true;
            }
        }
        if (i != 7)
            output += ':';
    }
    return output;
}

}
