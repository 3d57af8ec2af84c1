#include "idna_table_update.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace weburl::detail {

namespace {

// Whether ICU refuses text as a label: a disallowed code point, or one that
// maps to a label separator.
bool has_disallowed(UIDNA const* idna, std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    char output[128];
    uidna_labelToUnicodeUTF8(
        idna, text.data(), static_cast<int32_t>(text.size()), output, sizeof output, &info, &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_FAILURE(status)
        || (info.errors & (UIDNA_ERROR_DISALLOWED | UIDNA_ERROR_LABEL_HAS_DOT)) != 0;
}

void append_utf8(std::string& output, UChar32 code_point)
{
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, code_point, error);
    if (!error)
        output.append(bytes, static_cast<std::size_t>(length));
}

// NFKC_Casefold of one code point, as UTF-8; nothing when it is unchanged, when
// ICU cannot say, or when it holds ASCII (which would bring in dots and symbols).
std::optional<std::string> nfkc_casefold(UChar32 code_point)
{
    UErrorCode status = U_ZERO_ERROR;
    auto const* normalizer = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status))
        return std::nullopt;
    UChar source[2];
    int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, code_point);
    UChar folded[32];
    int32_t folded_length = unorm2_normalize(normalizer, source, source_length, folded, 32, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string output;
    for (int32_t i = 0; i < folded_length;) {
        UChar32 c;
        U16_NEXT(folded, i, folded_length, c);
        if (c < 0x80)
            return std::nullopt;
        append_utf8(output, c);
    }
    std::string original;
    append_utf8(original, code_point);
    if (output == original)
        return std::nullopt;
    return output;
}

// Default-ignorable code points that the newer table ignores: assigned ones,
// except the bidi controls and the tag characters, which stay disallowed.
bool is_newly_ignored(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && u_charType(c) != U_UNASSIGNED
        && !u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL) && !(c >= 0xE0000 && c <= 0xE007F);
}

}

std::optional<std::string> apply_newer_idna_mappings(std::string_view domain, UIDNA const* idna)
{
    std::string output;
    bool changed = false;
    auto const length = static_cast<int32_t>(domain.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(domain.data(), i, length, c);
        auto encoded = domain.substr(start, i - start);
        if (c < 0x80 || c == 0xFFFD || !(c == 0x1E9E || has_disallowed(idna, encoded))) {
            output += encoded;
            continue;
        }
        if (c == 0x1E9E) {
            output += "\u00DF";
            changed = true;
        } else if (is_newly_ignored(c)) {
            changed = true;
        } else if (auto folded = nfkc_casefold(c); folded && !folded->empty() && !has_disallowed(idna, *folded)) {
            output += *folded;
            changed = true;
        } else {
            output += encoded;
        }
    }
    if (!changed)
        return std::nullopt;
    return output;
}

}
