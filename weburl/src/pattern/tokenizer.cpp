/*
 * Splits a pattern string into tokens in one pass from left to right. tokenize() reads the code
 * point at index, picks a branch by its value and adds one token. Adding the token is what moves
 * index forward, so the loop makes progress on each turn, even after an error. index marks the
 * start of the current token, while next_index is a read cursor that may run ahead of it. Syntax
 * errors go through process_tokenizing_error(), where the policy decides between giving up and
 * recording an InvalidChar token.
 */
#include "tokenizer.h"

#include "code_points.h"

namespace weburl::pattern {

namespace {

// Limits the content of regexp groups only. Names have their own test, and plain characters may be
// any code point.
bool is_ascii(char32_t c) { return c < 0x80; }

// https://urlpattern.spec.whatwg.org/#tokenizer
struct Tokenizer {
    // A view, so the caller's text must outlive the tokenizer. The tokens hold their own copies.
    std::u32string_view input;
    TokenizePolicy policy;
    std::vector<Token> token_list;
    std::size_t index = 0;
    std::size_t next_index = 0;
    // The code point read last. get_next_code_point() does no bounds check, so its callers first
    // make sure that next_index is below input.size().
    char32_t code_point = 0;

    // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
    void get_next_code_point() { code_point = input[next_index++]; }

    // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
    void seek_and_get_next_code_point(std::size_t at)
    {
        next_index = at;
        get_next_code_point();
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token
    void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length)
    {
        // Positions count code points, but the value is stored as UTF-8 and may be longer in
        // bytes. index still holds the token's start here, so it may only move after the push.
        token_list.push_back({ type, index, to_utf8(input.substr(value_position, value_length)) });
        index = next_position;
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
    void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position)
    {
        // The value runs up to the next token. For "\a" at offset 0 the value starts at 1 and the
        // next token at 2, which leaves "a".
        add_token(type, next_position, value_position, next_position - value_position);
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
    void add_token_with_default_position_and_length(TokenType type)
    {
        add_token_with_default_length(type, next_index, index);
    }

    // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
    base::Expected<void, PatternError> process_tokenizing_error(std::size_t next_position, std::size_t value_position)
    {
        // The offset in the message counts code points, not bytes.
        if (policy == TokenizePolicy::Strict)
            return std::unexpected(
                PatternError { "invalid pattern syntax at offset " + std::to_string(value_position) });
        // For a bad group the span is just the "(", so the text after it is tokenized again as
        // ordinary input.
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return {};
    }

    // The "(" branch of the tokenize loop: a regular-expression group.
    base::Expected<void, PatternError> tokenize_regexp()
    {
        // The opening "(" has already been read, hence 1 and not 0.
        std::size_t depth = 1;
        std::size_t regexp_position = next_index;
        std::size_t const regexp_start = regexp_position;
        bool error = false;
        while (regexp_position < input.size()) {
            seek_and_get_next_code_point(regexp_position);
            // A "?" right after the opening parenthesis would make this a special group such as
            // "(?:a)" instead of plain content.
            if (!is_ascii(code_point) || (regexp_position == regexp_start && code_point == '?')) {
                error = true;
                break;
            }
            // The escaped code point is skipped together with its backslash, so "\)" does not
            // close the group: "(a\))" gives the value "a\)".
            if (code_point == '\\') {
                if (regexp_position == input.size() - 1) {
                    error = true;
                    break;
                }
                get_next_code_point();
                if (!is_ascii(code_point)) {
                    error = true;
                    break;
                }
                regexp_position = next_index;
                continue;
            }
            if (code_point == ')') {
                if (--depth == 0) {
                    // Step past the closing parenthesis. The length computed below relies on this.
                    regexp_position = next_index;
                    break;
                }
            } else if (code_point == '(') {
                ++depth;
                // A "(" at the very end has no "?" after it, and the peek below would read beyond
                // the input.
                if (regexp_position == input.size() - 1) {
                    error = true;
                    break;
                }
                // Nested groups must not capture: "(" has to be followed by "?".
                std::size_t temporary_position = next_index;
                get_next_code_point();
                if (code_point != '?') {
                    error = true;
                    break;
                }
                // Undo the peek, so that the next turn reads the "?" as normal content.
                next_index = temporary_position;
            }
            regexp_position = next_index;
        }
        if (error)
            return process_tokenizing_error(regexp_start, index);
        // The input ended before the group was closed, as in "(ab".
        if (depth != 0)
            return process_tokenizing_error(regexp_start, index);
        // The 1 stands for the closing parenthesis. "(\d+)" at offset 0 has start 1 and end
        // position 5, so the length is 3. For "()" it is 2 - 1 - 1 = 0, which is an error.
        std::size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return process_tokenizing_error(regexp_start, index);
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return {};
    }
};

}

// On success the list ends with an End token, and empty input gives that token alone. With the
// Lenient policy no error is returned.
base::Expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input, TokenizePolicy policy)
{
    Tokenizer tokenizer { input, policy, {} };
    while (tokenizer.index < input.size()) {
        // The previous branch may have read beyond its token, so the cursor is set back to index
        // first.
        tokenizer.seek_and_get_next_code_point(tokenizer.index);
        char32_t c = tokenizer.code_point;
        // Kept apart from the other modifiers because "*" can also be a wildcard of its own.
        if (c == '*') {
            tokenizer.add_token_with_default_position_and_length(TokenType::Asterisk);
            continue;
        }
        if (c == '+' || c == '?') {
            tokenizer.add_token_with_default_position_and_length(TokenType::OtherModifier);
            continue;
        }
        if (c == '\\') {
            // A backslash at the end has nothing to escape.
            if (tokenizer.index == input.size() - 1) {
                if (auto result = tokenizer.process_tokenizing_error(tokenizer.next_index, tokenizer.index); !result)
                    return std::unexpected(result.error());
                continue;
            }
            std::size_t escaped_index = tokenizer.next_index;
            tokenizer.get_next_code_point();
            // index still points at the backslash, so the token's position includes it while its
            // value does not.
            tokenizer.add_token_with_default_length(TokenType::EscapedChar, tokenizer.next_index, escaped_index);
            continue;
        }
        if (c == '{') {
            tokenizer.add_token_with_default_position_and_length(TokenType::Open);
            continue;
        }
        if (c == '}') {
            tokenizer.add_token_with_default_position_and_length(TokenType::Close);
            continue;
        }
        if (c == ':') {
            std::size_t name_position = tokenizer.next_index;
            std::size_t const name_start = name_position;
            while (name_position < input.size()) {
                tokenizer.seek_and_get_next_code_point(name_position);
                // The first code point of a name follows stricter rules than the rest. The one
                // that ends the name is not consumed, as name_position stays in front of it.
                if (!is_valid_name_code_point(tokenizer.code_point, name_position == name_start))
                    break;
                name_position = tokenizer.next_index;
            }
            // A ":" without a name after it. In Lenient mode it becomes an InvalidChar token
            // holding just the colon.
            if (name_position <= name_start) {
                if (auto result = tokenizer.process_tokenizing_error(name_start, tokenizer.index); !result)
                    return std::unexpected(result.error());
                continue;
            }
            // For ":id/" at offset 0 the name spans 1 to 3: the value is "id", the token's index
            // is 0, and scanning goes on at the slash.
            tokenizer.add_token_with_default_length(TokenType::Name, name_position, name_start);
            continue;
        }
        if (c == '(') {
            if (auto result = tokenizer.tokenize_regexp(); !result)
                return std::unexpected(result.error());
            continue;
        }
        tokenizer.add_token_with_default_position_and_length(TokenType::Char);
    }
    tokenizer.add_token_with_default_length(TokenType::End, tokenizer.index, tokenizer.index);
    // A member of a local object is not moved implicitly on return, so without std::move the list
    // would be copied.
    return std::move(tokenizer.token_list);
}

}
