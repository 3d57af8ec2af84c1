// Domain to ASCII (https://url.spec.whatwg.org/#concept-domain-to-ascii) by
// way of ICU's UTS #46 processing.
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <ascii/ascii.h>

#include "host.h"
#include "idna_table_update.h"

namespace weburl {

namespace {

// One UTS #46 instance for the process; ICU's IDNA objects are immutable and
// safe to share between threads.
UIDNA const* open_uts46(std::uint32_t options)
{
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? idna : nullptr;
}

// CheckBidi and CheckJoiners are always on and Transitional_Processing off;
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength follow be_strict (the
// last two through the errors we ignore).
UIDNA const* uts46(bool be_strict)
{
    constexpr std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII;
    static UIDNA const* const lenient = open_uts46(options);
    static UIDNA const* const strict = open_uts46(options | UIDNA_USE_STD3_RULES);
    return be_strict ? strict : lenient;
}

// Errors ICU reports for checks that the URL Standard turns off: hyphen
// placement (CheckHyphens) and lengths of labels and names (VerifyDnsLength).
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

// ASCII input needs no more than lower-casing: labels already in Punycode are
// kept as written, even when they would not decode.
bool is_ascii(std::string_view domain)
{
    for (char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

struct Uts46Result {
    std::string output;
    std::uint32_t errors = 0;
    bool failed = false;
};

Uts46Result run_uts46(UIDNA const* idna, std::string_view domain)
{
    Uts46Result result;
    result.output.resize(domain.size() * 4 + 64);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
            result.output.data(), static_cast<int32_t>(result.output.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.output.resize(static_cast<std::size_t>(length));
            continue;
        }
        result.failed = U_FAILURE(status);
        result.errors = info.errors;
        result.output.resize(result.failed ? 0 : static_cast<std::size_t>(length));
        return result;
    }
}

// Whether a domain holds right-to-left text, which makes every label subject to
// the Bidi Rule (RFC 5893 section 2).
bool has_right_to_left(std::string_view domain)
{
    auto const length = static_cast<int32_t>(domain.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(domain.data(), i, length, c);
        auto direction = u_charDirection(c);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC || direction == U_ARABIC_NUMBER)
            return true;
    }
    return false;
}

// ICU's time grows with the square of the number of labels, so long domains go
// through it in pieces cut at ASCII full stops (which no mapping creates or
// removes). A right-to-left label added to each piece keeps the Bidi Rule
// applying to all labels when the whole domain has right-to-left text.
Uts46Result run_uts46_in_pieces(UIDNA const* idna, std::string_view domain)
{
    constexpr std::size_t piece_size = 2048;
    if (domain.size() <= piece_size)
        return run_uts46(idna, domain);
    constexpr std::string_view rtl_label = ".\u05D0";
    constexpr std::string_view rtl_label_ascii = ".xn--4db";
    bool const bidi = has_right_to_left(domain);
    Uts46Result combined;
    std::string piece;
    while (true) {
        auto cut = domain.size() <= piece_size ? std::string_view::npos : domain.find('.', piece_size);
        piece.assign(domain.substr(0, cut));
        if (bidi)
            piece += rtl_label;
        auto result = run_uts46(idna, piece);
        if (result.failed)
            return result;
        if (bidi) {
            if (!result.output.ends_with(rtl_label_ascii))
                return Uts46Result { .output = {}, .errors = 0, .failed = true };
            result.output.resize(result.output.size() - rtl_label_ascii.size());
        }
        combined.errors |= result.errors;
        combined.output += result.output;
        if (cut == std::string_view::npos)
            return combined;
        combined.output += '.';
        domain.remove_prefix(cut + 1);
    }
}

base::Expected<std::string, ParseError> uts46_to_ascii(std::string_view domain, bool be_strict)
{
    auto const* idna = uts46(be_strict);
    if (!idna)
        return std::unexpected(detail::error("IDNA processing unavailable"));
    std::string repaired;
    if (auto fixed = detail::repair_utf8(domain)) {
        repaired = std::move(*fixed);
        domain = repaired;
    }
    if (domain.size() > INT32_MAX / 4)
        return std::unexpected(detail::error("domain name too long"));
    auto result = run_uts46_in_pieces(idna, domain);
    if (!result.failed
        && ((result.errors & UIDNA_ERROR_DISALLOWED) || domain.find("\u1E9E") != std::string_view::npos)) {
        if (auto updated = detail::apply_newer_idna_mappings(domain, idna))
            result = run_uts46_in_pieces(idna, *updated);
    }
    if (result.failed)
        return std::unexpected(detail::error("invalid domain name"));
    if ((result.errors & ~(be_strict ? 0 : ignored_errors)) != 0)
        return std::unexpected(detail::error("invalid international domain name"));
    return std::move(result.output);
}

}

base::Expected<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict)
{
    std::string result;
    if (!be_strict && is_ascii(domain)) {
        result.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) {
            if (detail::is_forbidden_domain_code_point(domain[i]))
                return std::unexpected(detail::error("forbidden code point in domain"));
            result[i] = ascii::to_lower(domain[i]);
        }
    } else {
        auto converted = uts46_to_ascii(domain, be_strict);
        if (!converted)
            return converted;
        result = std::move(*converted);
    }
    if (result.empty())
        return std::unexpected(detail::error("empty host"));
    for (char c : result) {
        if (detail::is_forbidden_domain_code_point(c))
            return std::unexpected(detail::error("forbidden code point in domain"));
    }
    return result;
}

}
