// https://urlpattern.spec.whatwg.org/#parsing-patterns
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tokenizer.h"

namespace weburl::pattern {

// https://urlpattern.spec.whatwg.org/#part-type
enum class PartType {
    // Matches value literally.
    FixedText,
    Regexp,
    // Stops at the delimiter in the options, while FullWildcard also runs across it.
    SegmentWildcard,
    FullWildcard,
};

// https://urlpattern.spec.whatwg.org/#part-modifier
enum class PartModifier {
    None,
    Optional,
    ZeroOrMore,
    OneOrMore,
};

// https://urlpattern.spec.whatwg.org/#part
struct Part {
    PartType type = PartType::FixedText;
    // For the pathname "/books/:id" the parts are FixedText "/books" and a SegmentWildcard with
    // name "id" and prefix "/".
    std::string value;
    // Applies to prefix, value and suffix together, so in the pathname "/:id?" the slash is
    // optional along with the segment.
    PartModifier modifier = PartModifier::None;
    // Groups without a name of their own are numbered from "0".
    std::string name;
    std::string prefix;
    std::string suffix;
};

// https://urlpattern.spec.whatwg.org/#options
struct ParseOptions {
    std::string delimiter_code_point;  // "" or one ASCII character
    std::string prefix_code_point;
    // UrlPattern::create() sets this from the caller's options for pathname, search and hash only.
    // The other components use the factory results below unchanged.
    bool ignore_case = false;
};

ParseOptions default_options();
ParseOptions hostname_options();
ParseOptions pathname_options();

// https://urlpattern.spec.whatwg.org/#encoding-callback
using EncodingCallback = std::function<base::Expected<std::string, PatternError>(std::string const&)>;

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
base::Expected<std::vector<Part>, PatternError> parse_pattern_string(
    std::string const& input, ParseOptions const&, EncodingCallback const&);

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
inline constexpr char const* full_wildcard_regexp_value = ".*";

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_segment_wildcard_regexp(ParseOptions const&);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view);

}
