/*
 * Turns one component's pattern string into a matcher: the string is parsed to parts, and the
 * regex, the pattern string and the group names all come from that one part list. Parse and regex
 * errors return early through TRY.
 */
#include "component.h"

#include <algorithm>

#include <base/try.h>

#include "compiled_regex.h"
#include "generate.h"

namespace weburl::pattern {

base::Expected<PatternComponent, PatternError> compile_component(
    std::string const& input, EncodingCallback const& encoding_callback, ParseOptions const& options)
{
    auto part_list = TRY(parse_pattern_string(input, options, encoding_callback));
    auto [regular_expression, name_list] = generate_regular_expression_and_name_list(part_list, options);
    PatternComponent component;
    component.regex = TRY(CompiledRegex::compile(regular_expression, options.ignore_case));
    component.pattern_string = generate_pattern_string(part_list, options);
    component.group_names = std::move(name_list);
    component.has_regexp_groups =
        std::ranges::any_of(part_list, [](Part const& part) { return part.type == PartType::Regexp; });
    return component;
}

// A protocol pattern can match several schemes, as "http{s}?" does, so the special schemes are
// tried in turn until one matches. component.regex must be set.
base::Expected<bool, PatternError> protocol_component_matches_special_scheme(PatternComponent const& component)
{
    for (char const* scheme : { "ftp", "file", "http", "https", "ws", "wss" }) {
        if (TRY(component.regex->exec(scheme)))
            return true;
    }
    return false;
}

}
