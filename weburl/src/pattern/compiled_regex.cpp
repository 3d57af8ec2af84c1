/*
 * Compiles an ECMAScript regular expression with PCRE2 and runs it against UTF-8 subjects. compile
 * translates the source first, then builds the PCRE2 code and a match context carrying the work
 * limits, and hands both to a shared, immutable object that frees them on destruction. exec uses
 * them with match data of its own and reports captures through the group numbers the translation
 * supplied. Failing to match is an empty optional, while exceeding a limit is an error.
 */
#include "compiled_regex.h"

#include <base/try.h>

#include "ecmascript_regex.h"

// Must precede the include: it makes the unsuffixed PCRE2 names refer to the 8-bit library, which
// suits std::string data.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace weburl {

namespace {

// Bounds on the work of one match, so that a pattern with nested quantifiers
// cannot backtrack for ever (or exhaust memory) on a hostile input.
constexpr uint32_t match_limit = 1'000'000;
constexpr uint32_t depth_limit = 100'000;
// PCRE2 counts this limit in kibibytes, so the value is 64 MiB.
constexpr uint32_t heap_limit_kib = 64 * 1024;

// A negative return means PCRE2 could not supply the full message, so the bare number is reported
// instead.
std::string pcre2_message(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "regular expression error " + std::to_string(code);
    return reinterpret_cast<char const*>(buffer);
}

}

// Takes ownership of both pointers; the destructor frees them.
CompiledRegex::CompiledRegex(pcre2_code* code, pcre2_match_context* context, std::vector<std::size_t> capture_numbers)
    : m_code(code)
    , m_match_context(context)
    , m_capture_numbers(std::move(capture_numbers))
{
}

CompiledRegex::~CompiledRegex()
{
    pcre2_match_context_free(m_match_context);
    pcre2_code_free(m_code);
}

base::Expected<std::shared_ptr<CompiledRegex const>, PatternError> CompiledRegex::compile(
    std::string const& source, bool ignore_case)
{
    auto translated = TRY(pattern::translate_ecmascript_regex(source));
    // ECMAScript's "$" matches only at the very end, an unset back-reference matches
    // the empty string, and "\d", "\w" and "\b" stay ASCII (so no PCRE2_UCP).
    uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case)
        options |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.pcre2_pattern.data()),
        translated.pcre2_pattern.size(), options, &error_code, &error_offset, nullptr);
    if (!code)
        return std::unexpected(PatternError { "invalid regular expression: " + pcre2_message(error_code) });
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (!context) {
        // No object owns the code yet, so it must be freed by hand on this path.
        pcre2_code_free(code);
        return std::unexpected(PatternError { "out of memory" });
    }
    pcre2_set_match_limit(context, match_limit);
    pcre2_set_depth_limit(context, depth_limit);
    pcre2_set_heap_limit(context, heap_limit_kib);
    return std::make_shared<CompiledRegex const>(code, context, std::move(translated.capture_numbers));
}

base::Expected<std::optional<CompiledRegex::Captures>, PatternError> CompiledRegex::exec(
    std::string const& subject) const
{
    // Sized from the pattern, so there is an offset pair for every group. Creating it per call
    // keeps match state out of the shared object, and the deleter frees it on every return path.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match_data(
        pcre2_match_data_create_from_pattern(m_code, nullptr), &pcre2_match_data_free);
    if (!match_data)
        return std::unexpected(PatternError { "out of memory" });
    // The search starts at offset 0 without an anchoring option, so a match may begin later unless
    // the pattern itself is anchored.
    int result = pcre2_match(
        m_code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, match_data.get(), m_match_context);
    if (result == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    // Reported as an error so that an abandoned search is not mistaken for a definite mismatch.
    if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT || result == PCRE2_ERROR_HEAPLIMIT)
        return std::unexpected(PatternError { "pattern matching exceeded its limits" });
    if (result < 0) {
        // Ill-formed UTF-8 cannot match any pattern.
        if (result <= PCRE2_ERROR_UTF8_ERR1 && result >= PCRE2_ERROR_UTF8_ERR21)
            return std::nullopt;
        return std::unexpected(PatternError { pcre2_message(result) });
    }
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data.get());
    Captures captures;
    captures.reserve(m_capture_numbers.size());
    for (std::size_t number : m_capture_numbers) {
        // A group that took no part stays distinct from one that matched empty text, and later
        // captures keep their positions: "(a)|(b)" on "b" gives nullopt, then "b".
        if (ovector[2 * number] == PCRE2_UNSET) {
            captures.push_back(std::nullopt);
            continue;
        }
        // Offsets are in bytes, with start and end side by side: group 2 uses slots 4 and 5, and
        // offsets 3 and 7 give four bytes from 3.
        captures.push_back(subject.substr(ovector[2 * number], ovector[2 * number + 1] - ovector[2 * number]));
    }
    return captures;
}

}
