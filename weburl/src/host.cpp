#include "ascii.h"
#include "host.h"
#include <array>
#include <weburl/percent_encoding.h>

namespace weburl::detail {

ParseError error(std::string_view description)
{
    return ParseError { std::string(description) };
}

namespace {

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr std::string_view forbidden_host_code_points { "\0\t\n\r #/:<>?@[\\]^|", 17 };

constexpr auto forbidden_host_table = [] {
    std::array<bool, 256> table {};
    for (char c : forbidden_host_code_points)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// https://url.spec.whatwg.org/#forbidden-domain-code-point
constexpr auto forbidden_domain_table = [] {
    auto table = forbidden_host_table;
    for (unsigned c = 0; c <= 0x1F; ++c)
        table[c] = true;
    table['%'] = true;
    table[0x7F] = true;
    return table;
}();

}

bool is_forbidden_host_code_point(char c)
{
    return forbidden_host_table[static_cast<unsigned char>(c)];
}

bool is_forbidden_domain_code_point(char c)
{
    return forbidden_domain_table[static_cast<unsigned char>(c)];
}

std::expected<std::string, ParseError> parse_opaque_host(std::string_view input)
{
    for (char c : input) {
        if (is_forbidden_host_code_point(c))
            return std::unexpected(error("forbidden code point in host"));
    }
    return percent_encode(input, EncodeSet::c0_control);
}

std::expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque)
{
    if (input.starts_with('[')) {
        if (!input.ends_with(']'))
            return std::unexpected(error("unclosed IPv6 address"));
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return "[" + serialize_ipv6(*address) + "]";
    }
    if (is_opaque)
        return parse_opaque_host(input);

    // UTF-8 decoding turns bytes that are not well-formed into U+FFFD, which
    // domain-to-ASCII then refuses.
    auto ascii_domain = input.find('%') == std::string_view::npos ? domain_to_ascii(input) : domain_to_ascii(percent_decode(input));
    if (!ascii_domain)
        return std::unexpected(ascii_domain.error());
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address)
            return std::unexpected(address.error());
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

}
