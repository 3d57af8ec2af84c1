/*
 * Converts between UTF-8 bytes and code points, and tests which code points may stand in a name.
 * Decoding is strict: decode_one checks one sequence at a time, and to_code_points turns each
 * failure into U+FFFD, so it has no error result. Encoding does no checks of its own. Chaining the
 * two directions therefore yields well-formed UTF-8 for any input bytes.
 */
#include "code_points.h"

#include <unicode/uchar.h>

namespace weburl::pattern {

namespace {

// Decodes one well-formed sequence at `index`; returns its length, or 0 when ill-formed.
std::size_t decode_one(std::string_view text, std::size_t index, char32_t& code_point)
{
    // char may be signed, so without the cast a byte such as 0xE2 could turn negative and break
    // the comparisons below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(index);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    // The smallest value that needs this sequence length; anything lower is an overlong form.
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a truncated sequence.
    if (index + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(index + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(index + i) & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below 0x80), values beyond Unicode's range, and
    // surrogates.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    code_point = value;
    return length;
}

}

std::u32string to_code_points(std::string_view utf8)
{
    std::u32string result;
    // A code point takes at least one byte, so the byte count is enough room.
    result.reserve(utf8.size());
    for (std::size_t index = 0; index < utf8.size();) {
        char32_t code_point;
        std::size_t length = decode_one(utf8, index, code_point);
        if (length == 0) {
            result.push_back(0xFFFD);
            // Skips only one byte, so a valid character after a broken lead byte survives: C3 41
            // gives U+FFFD and then "A".
            ++index;
            continue;
        }
        result.push_back(code_point);
        index += length;
    }
    return result;
}

// The caller must pass a scalar value, as to_code_points produces; surrogates and values above
// 0x10FFFF are not checked here.
void append_utf8(std::string& output, char32_t c)
{
    if (c < 0x80) {
        output += static_cast<char>(c);
    } else if (c < 0x800) {
        output += static_cast<char>(0xC0 | (c >> 6));
        output += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        output += static_cast<char>(0xE0 | (c >> 12));
        output += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        output += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        output += static_cast<char>(0xF0 | (c >> 18));
        output += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        output += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        output += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string to_utf8(std::u32string_view code_points)
{
    std::string result;
    result.reserve(code_points.size());
    for (char32_t c : code_points)
        append_utf8(result, c);
    return result;
}

std::string to_scalar_value_string(std::string_view utf8) { return to_utf8(to_code_points(utf8)); }

bool is_valid_name_code_point(char32_t code_point, bool first)
{
    // ICU takes a signed UChar32. "$" needs the explicit test below because it is in neither
    // identifier property, and "_" because it may continue an identifier but not start one.
    auto c = static_cast<UChar32>(code_point);
    if (code_point == '$' || code_point == '_')
        return true;
    if (first)
        return u_hasBinaryProperty(c, UCHAR_ID_START);
    // ZWNJ and ZWJ may continue a name.
    return code_point == 0x200C || code_point == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

}
