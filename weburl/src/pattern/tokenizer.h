// https://urlpattern.spec.whatwg.org/#tokenizing
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <weburl/url_pattern.h>

namespace weburl::pattern {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
    Open,
    Close,
    Regexp,
    Name,
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    InvalidChar,
};

struct Token {
    TokenType type = TokenType::InvalidChar;
    // Where the token starts in the input, including a leading ":", "(" or "\".
    std::size_t index = 0;  // in code points
    // UTF-8 text without that leading mark, and for Regexp without the closing parenthesis.
    std::string value;
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy {
    // The first syntax error fails the whole call.
    Strict,
    // Errors become InvalidChar tokens and scanning goes on.
    Lenient,
};

// https://urlpattern.spec.whatwg.org/#tokenize
base::Expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input, TokenizePolicy);

}
