// A compiled PCRE2 expression; owns the PCRE2 code and match context.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <base/result.h>
#include <weburl/url_pattern.h>

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;

namespace weburl {

class CompiledRegex {
public:
    // `source` is an ECMAScript regular expression, compiled as with the "v" flag
    // (and "i" when `ignore_case`).
    static base::Expected<std::shared_ptr<CompiledRegex const>, PatternError> compile(
        std::string const& source, bool ignore_case);

    using Captures = std::vector<std::optional<std::string>>;
    // Captures 1..n of the first match, nothing when there is no match, or an error
    // when matching gave up at the backtracking limits.
    base::Expected<std::optional<Captures>, PatternError> exec(std::string const& subject) const;

    CompiledRegex(
        pcre2_real_code_8* code, pcre2_real_match_context_8* context, std::vector<std::size_t> capture_numbers);
    ~CompiledRegex();
    CompiledRegex(CompiledRegex const&) = delete;
    CompiledRegex& operator=(CompiledRegex const&) = delete;

private:
    pcre2_real_code_8* m_code;
    pcre2_real_match_context_8* m_match_context;
    std::vector<std::size_t> m_capture_numbers;
};

}
