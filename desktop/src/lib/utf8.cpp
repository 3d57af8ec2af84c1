/*
 * Walks the text one sequence at a time: the lead byte fixes how many continuation bytes must
 * follow and the range of the first. The first violation ends the walk; empty text is valid.
 */
#include "utf8.h"

namespace desktop {

// https://encoding.spec.whatwg.org/#utf-8-decoder
bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t needed = 0;
        // Some lead bytes narrow this range, for the first continuation byte only: ED A0 80 fails
        // at A0, while ED 9F BF passes.
        unsigned char lower = 0x80, upper = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            needed = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            needed = 2;
            if (byte == 0xE0)
                lower = 0xA0;  // overlong
            if (byte == 0xED)
                upper = 0x9F;  // surrogates
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            needed = 3;
            if (byte == 0xF0)
                lower = 0x90;  // overlong
            if (byte == 0xF4)
                upper = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // The subtraction cannot wrap, since i is below the size here. E2 82 at the end leaves one
        // byte where two are needed.
        if (text.size() - i - 1 < needed)
            return false;
        for (std::size_t k = 1; k <= needed; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if (next < lower || next > upper)
                return false;
            lower = 0x80;
            upper = 0xBF;
        }
        i += needed + 1;
    }
    return true;
}

}
