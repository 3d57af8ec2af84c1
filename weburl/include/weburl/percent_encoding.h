// Percent-encoding (https://url.spec.whatwg.org/#percent-encoded-bytes).
#pragma once

#include <string>
#include <string_view>

namespace weburl {

// The percent-encode sets, each a superset of the one before it, except that
// the fragment set and the special-query set branch off the chain.
enum class EncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
    form_urlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet);

// Appends the UTF-8 bytes of input to output, percent-encoding each byte in the set.
// Non-ASCII bytes belong to every set, so encoding byte by byte is the same as
// encoding each code point's UTF-8 sequence.
void percent_encode_append(std::string& output, std::string_view input, EncodeSet);
std::string percent_encode(std::string_view input, EncodeSet);

// https://url.spec.whatwg.org/#percent-decode (bytes in, bytes out)
std::string percent_decode(std::string_view input);

}
