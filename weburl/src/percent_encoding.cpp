/*
 * Percent-encodes and decodes byte strings. in_set() defines which bytes each encode set covers,
 * and encode_tables holds its answers, worked out at compile time, so that encoding needs one
 * lookup per byte. Both directions work on bytes and not on characters, so a multi-byte UTF-8
 * character becomes several escapes.
 */
#include <weburl/percent_encoding.h>

#include <array>

#include <ascii/ascii.h>

namespace weburl {

namespace {

// The tables are indexed by the numeric value of EncodeSet, so the enumerators must run from 0 to
// set_count - 1. Adding a set means raising this number.
constexpr std::size_t set_count = 8;

// Most sets extend a smaller one by recursion, so a byte added to query also enters special_query,
// path and the sets built on path.
constexpr bool in_set(unsigned char c, EncodeSet set)
{
    // https://url.spec.whatwg.org/#c0-control-percent-encode-set
    bool c0_control = c < 0x20 || c > 0x7E;
    switch (set) {
    case EncodeSet::c0_control:
        return c0_control;
    case EncodeSet::fragment:
        return c0_control || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
        return c0_control || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
        return in_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
        return in_set(c, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
        return in_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@'
            || (c >= '[' && c <= '^') || c == '|';
    case EncodeSet::component:
        // The range from "$" to "&" includes "%". The sets above leave "%" alone, so text that is
        // already escaped passes through them unchanged, while this set and form_urlencoded escape
        // it again.
        return in_set(c, EncodeSet::userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    case EncodeSet::form_urlencoded:
        return in_set(c, EncodeSet::component) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
    }
    // Reached only for a value outside the enumeration; every byte is then encoded.
    return true;
}

constexpr auto encode_tables = [] {
    std::array<std::array<bool, 256>, set_count> tables {};
    for (std::size_t set = 0; set < set_count; ++set) {
        for (unsigned c = 0; c < 256; ++c)
            tables[set][c] = in_set(static_cast<unsigned char>(c), static_cast<EncodeSet>(set));
    }
    return tables;
}();

constexpr char hex_upper[] = "0123456789ABCDEF";

}

bool in_encode_set(unsigned char byte, EncodeSet set) { return encode_tables[static_cast<std::size_t>(set)][byte]; }

// Appends to output and keeps what is there. input must not be a view into output, because growth
// may move the buffer.
void percent_encode_append(std::string& output, std::string_view input, EncodeSet set)
{
    auto const& table = encode_tables[static_cast<std::size_t>(set)];
    std::size_t i = 0;
    while (i < input.size()) {
        // Bytes outside the set go over in runs.
        auto run_start = i;
        while (i < input.size() && !table[static_cast<unsigned char>(input[i])])
            ++i;
        output.append(input.substr(run_start, i - run_start));
        if (i == input.size())
            break;
        auto byte = static_cast<unsigned char>(input[i++]);
        // The high half of the byte comes first: a space, 0x20, becomes "%20".
        char encoded[3] = { '%', hex_upper[byte >> 4], hex_upper[byte & 0xF] };
        output.append(encoded, 3);
    }
}

std::string percent_encode(std::string_view input, EncodeSet set)
{
    std::string output;
    // Enough when nothing needs escaping. Each escaped byte takes three, so the string may still
    // grow.
    output.reserve(input.size());
    percent_encode_append(output, input, set);
    return output;
}

// Never fails: a "%" without two hex digits after it is copied as it stands. Decoded bytes are not
// scanned again, so "%2541" gives "%41". The result need not be valid UTF-8.
std::string percent_decode(std::string_view input)
{
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The length test comes first and keeps both digit reads in range, so a trailing "%4"
        // stays literal.
        if (input[i] == '%' && i + 2 < input.size() && ascii::is_hex_digit(input[i + 1])
            && ascii::is_hex_digit(input[i + 2])) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash.
            output.push_back(static_cast<char>(ascii::hex_value(input[i + 1]) * 16 + ascii::hex_value(input[i + 2])));
            // Skips the two digits; the loop itself steps over the "%".
            i += 2;
        } else {
            output.push_back(input[i]);
        }
    }
    return output;
}

}
