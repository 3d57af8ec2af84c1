// Domain to ASCII (https://url.spec.whatwg.org/#concept-domain-to-ascii) by
// way of ICU's UTS #46 processing.
#include "ascii.h"
#include "host.h"
#include <unicode/uidna.h>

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

// ASCII input with no label starting "xn--" needs no more than lower-casing.
bool is_plain_ascii_domain(std::string_view domain)
{
    for (char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    std::size_t start = 0;
    for (;;) {
        if (ascii::starts_with_ignoring_case(domain.substr(start), "xn--"))
            return false;
        auto dot = domain.find('.', start);
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

std::expected<std::string, ParseError> uts46_to_ascii(std::string_view domain, bool be_strict)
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
    std::string output(domain.size() * 4 + 64, '\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), output.data(),
            static_cast<int32_t>(output.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            output.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            return std::unexpected(detail::error("invalid domain name"));
        if ((info.errors & ~(be_strict ? 0 : ignored_errors)) != 0)
            return std::unexpected(detail::error("invalid international domain name"));
        output.resize(static_cast<std::size_t>(length));
        return output;
    }
}

}

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict)
{
    std::string result;
    if (!be_strict && is_plain_ascii_domain(domain)) {
        result.reserve(domain.size());
        for (char c : domain)
            result += ascii::to_lower(c);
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
