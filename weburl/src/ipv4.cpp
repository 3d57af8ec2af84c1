/*
 * Recognises and parses IPv4 addresses in the loose forms URLs allow: one to four parts, each
 * decimal, octal or hex, with an optional trailing dot. The host parser asks first whether the
 * last label is a number, and from then on a parse failure rejects the whole host. The result is
 * one 32-bit value, which the serialiser writes as dotted decimal.
 */
#include <algorithm>
#include <array>

#include <ascii/ascii.h>

#include "host.h"

namespace weburl::detail {

namespace {

// https://url.spec.whatwg.org/#ipv4-number-parser
// Values are saturated just above 2^32, which is enough to tell "too large".
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
    // An empty part is an error, which is what rejects "1..2".
    if (input.empty())
        return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && (input.starts_with("0x") || input.starts_with("0X"))) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // Reached with a bare "0x", which counts as zero. A lone "0" keeps its digit and is read as
    // decimal.
    if (input.empty())
        return 0;
    std::uint64_t value = 0;
    // Above the largest limit in parse_ipv4 (2^32, for a single part), so a clamped value still
    // fails there. Clamping at each digit also keeps the product within 64 bits.
    constexpr std::uint64_t saturated = std::uint64_t(1) << 33;
    for (char c : input) {
        bool is_radix_digit = radix == 16 ? ascii::is_hex_digit(c)
            : radix == 10                 ? ascii::is_digit(c)
                                          : (c >= '0' && c <= '7');
        if (!is_radix_digit)
            return std::nullopt;
        value = std::min(value * radix + ascii::hex_value(c), saturated);
    }
    return value;
}

}

bool ends_in_a_number(std::string_view input)
{
    // Only the last label counts (or the one before a trailing dot).
    if (input.ends_with('.')) {
        if (input.size() == 1)
            return false;
        input.remove_suffix(1);
    }
    auto dot = input.rfind('.');
    auto last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // Digits alone are enough, even if they are not a valid number: "a.09" counts as ending in a
    // number, so it fails as IPv4 instead of passing as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return parse_ipv4_number(last).has_value();
}

base::Expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input)
{
    if (input.ends_with('.') && input.size() > 1)
        input.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers {};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        auto dot = input.find('.', start);
        // Checked before the write, so a fifth part cannot run past the array.
        if (count == 4)
            return std::unexpected(error("IPv4 address with too many parts"));
        auto number = parse_ipv4_number(input.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (!number)
            return std::unexpected(error("invalid IPv4 address"));
        numbers[count++] = *number;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return std::unexpected(error("IPv4 address part out of range"));
    }
    // The last part fills all the bytes the earlier ones leave. With two parts the limit is 2^24:
    // "1.256" gives 0x01000100, or 1.0.1.0.
    if (numbers[count - 1] >= (std::uint64_t(1) << (8 * (5 - count))))
        return std::unexpected(error("IPv4 address out of range"));
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i)
        ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
std::string serialize_ipv4(std::uint32_t address)
{
    std::string output;
    for (int shift = 24; shift >= 0; shift -= 8) {
        output += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            output += '.';
    }
    return output;
}

}
