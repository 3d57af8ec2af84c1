// Turning a part list back into text: the regular expression that matches it
// and the normalised pattern string.
#pragma once

#include <string>
#include <vector>

#include "pattern_parser.h"

namespace weburl::pattern {

struct RegularExpressionAndNames {
    std::string regular_expression;
    std::vector<std::string> name_list;
};

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
RegularExpressionAndNames generate_regular_expression_and_name_list(std::vector<Part> const&, ParseOptions const&);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(std::vector<Part> const&, ParseOptions const&);

}
