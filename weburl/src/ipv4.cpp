#include "ascii.h"
#include "host.h"
#include <vector>

namespace weburl::detail {

namespace {

std::vector<std::string_view> split_on_dots(std::string_view input)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = input.find('.', start);
        parts.push_back(input.substr(start, dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// https://url.spec.whatwg.org/#ipv4-number-parser
// Values are saturated just above 2^32, which is enough to tell "too large".
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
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
    if (input.empty())
        return 0;
    std::uint64_t value = 0;
    constexpr std::uint64_t saturated = std::uint64_t(1) << 33;
    for (char c : input) {
        bool is_radix_digit = radix == 16 ? ascii::is_hex_digit(c) : radix == 10 ? ascii::is_digit(c) : (c >= '0' && c <= '7');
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
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input)
{
    auto parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::unexpected(error("IPv4 address with too many parts"));
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return std::unexpected(error("invalid IPv4 address"));
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::unexpected(error("IPv4 address part out of range"));
    }
    if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size()))))
        return std::unexpected(error("IPv4 address out of range"));
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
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
