/*
 * Turns the host text of a URL into its serialised form. Bracketed input is parsed and rewritten
 * as IPv6, an opaque host is checked and percent-encoded, and other input is percent-decoded if
 * needed and converted to an ASCII domain. A domain whose last label is a number must then parse
 * as IPv4.
 */
#include "host.h"

#include <weburl/percent_encoding.h>

namespace weburl::detail {

ParseError error(std::string_view description) { return ParseError { std::string(description) }; }

base::Expected<std::string, ParseError> parse_opaque_host(std::string_view input)
{
    for (char c : input) {
        if (is_forbidden_host_code_point(c))
            return std::unexpected(error("forbidden code point in host"));
    }
    return percent_encode(input, EncodeSet::c0_control);
}

base::Expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque)
{
    if (input.starts_with('[')) {
        if (!input.ends_with(']'))
            return std::unexpected(error("unclosed IPv6 address"));
        // The input starts with '[' and ends with ']', so it has at least two bytes and the
        // subtraction cannot wrap.
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return "[" + serialize_ipv6(*address) + "]";
    }
    if (is_opaque)
        return parse_opaque_host(input);

    // UTF-8 decoding turns bytes that are not well-formed into U+FFFD, which
    // domain-to-ASCII then refuses.
    auto ascii_domain =
        input.find('%') == std::string_view::npos ? domain_to_ascii(input) : domain_to_ascii(percent_decode(input));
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
