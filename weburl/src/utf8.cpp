/*
 * Checks UTF-8 and replaces ill-formed parts with U+FFFD. well_formed_utf8_length() measures one
 * valid sequence at the front of a text, and repair_utf8() walks the input with it, asking
 * ill_formed_length() how much to skip where it reports 0. The public functions at the end are
 * thin wrappers around repair_utf8().
 */
#include <weburl/utf8.h>

#include "host.h"

namespace weburl {

// https://encoding.spec.whatwg.org/#utf-8-decoder, Table 3-7 of Unicode.
std::size_t well_formed_utf8_length(std::string_view text) noexcept
{
    // 0 stands for both empty and ill-formed text, so callers that must tell them apart check for
    // the end first.
    if (text.empty())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    // These bounds apply to the second byte only; later bytes may take the full range from 0x80 to
    // 0xBF.
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A second byte below 0xA0 would encode a value that fits in two bytes.
        if (lead == 0xE0)
            lower = 0xA0;
        // Anything higher would be a surrogate, U+D800 to U+DFFF.
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Lower values would fit in three bytes.
        if (lead == 0xF0)
            lower = 0x90;
        // Higher values would lie beyond U+10FFFF.
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        // Continuation bytes, 0xC0 and 0xC1, and 0xF5 upwards cannot start a sequence.
        return 0;
    }
    if (text.size() < length)
        return 0;
    if (byte(1) < lower || byte(1) > upper)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

}

namespace weburl::detail {

namespace {

// Number of bytes that one U+FFFD replaces: the maximal subpart of an
// ill-formed sequence (at least one byte).
std::size_t ill_formed_length(std::string_view text)
{
    // text must not be empty.
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t needed;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 3;
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 4;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    std::size_t i = 1;
    // For E2 82 41 the first two bytes fit and 41 does not, so the result is 2: one U+FFFD
    // replaces E2 82, and the "A" is kept.
    while (i < needed && i < text.size()) {
        auto next = static_cast<unsigned char>(text[i]);
        if (next < lower || next > upper)
            break;
        // The narrowed bounds hold for the second byte alone.
        lower = 0x80;
        upper = 0xBF;
        ++i;
    }
    return i;
}

}

// Returns nothing when the input is already well formed, so the common case makes no copy.
std::optional<std::string> repair_utf8(std::string_view input)
{
    std::size_t i = 0;
    while (i < input.size()) {
        auto length = well_formed_utf8_length(input.substr(i));
        if (length == 0)
            break;
        i += length;
    }
    if (i == input.size())
        return std::nullopt;
    // The part before the first bad byte is known to be good and is copied in one go.
    std::string output(input.substr(0, i));
    while (i < input.size()) {
        auto rest = input.substr(i);
        if (auto length = well_formed_utf8_length(rest)) {
            output.append(rest.substr(0, length));
            i += length;
        } else {
            output += "\xEF\xBF\xBD";
            // At least 1, so the loop always ends.
            i += ill_formed_length(rest);
        }
    }
    return output;
}

}

namespace weburl {

// Ill-formed input builds a repaired string that is then thrown away.
bool is_valid_utf8(std::string_view text) { return !detail::repair_utf8(text); }

std::string to_valid_utf8(std::string_view text)
{
    auto repaired = detail::repair_utf8(text);
    return repaired ? std::move(*repaired) : std::string(text);
}

}
