// Host parsing (https://url.spec.whatwg.org/#host-parsing). Hosts travel as
// their serialisation; see weburl::Url::host.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <base/result.h>
#include <weburl/url.h>

namespace weburl::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-host-parser
base::Expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-opaque-host-parser
base::Expected<std::string, ParseError> parse_opaque_host(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-parser
base::Expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input);
// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// https://url.spec.whatwg.org/#concept-ipv6-parser
base::Expected<Ipv6Address, ParseError> parse_ipv6(std::string_view input);
// Lower-case hex without leading zeros, with the first longest run of two or more zero pieces
// written as "::".
std::string serialize_ipv6(Ipv6Address const& address);  // without the brackets

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr std::string_view forbidden_host_code_points { "\0\t\n\r #/:<>?@[\\]^|", 17 };

// Built at compile time, so checking a byte is one array lookup.
constexpr auto forbidden_host_table = [] {
    std::array<bool, 256> table {};
    for (char c : forbidden_host_code_points)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// https://url.spec.whatwg.org/#forbidden-domain-code-point
constexpr auto forbidden_domain_table = [] {
    // Domains refuse all that hosts refuse, plus the remaining C0 controls, '%' and DEL.
    auto table = forbidden_host_table;
    for (unsigned c = 0; c <= 0x1F; ++c)
        table[c] = true;
    // The host parser has already percent-decoded the domain once, so a '%' still present is
    // refused: "%2541" decodes to "%41" and fails.
    table['%'] = true;
    table[0x7F] = true;
    return table;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
// index.
inline bool is_forbidden_host_code_point(char c) { return forbidden_host_table[static_cast<unsigned char>(c)]; }
inline bool is_forbidden_domain_code_point(char c) { return forbidden_domain_table[static_cast<unsigned char>(c)]; }

// Replaces each ill-formed UTF-8 sequence with U+FFFD, as UTF-8 decoding does;
// returns nothing when the input is already well-formed.
std::optional<std::string> repair_utf8(std::string_view input);

// Copies the description, so the view need not outlive the call.
ParseError error(std::string_view description);

}
