/*
 * Parses a pattern string into parts and provides the escaping helpers that the parser and the
 * text generators share. The input is split into code points and tokens, and a loop then walks the
 * tokens through one shared index. Literal text collects in a pending string, which is encoded and
 * stored as a single part before a group is added, so the parts keep their source order. Groups go
 * through add_part, which settles their type, name and modifier. A failure in tokenizing, encoding
 * or structure ends the parse with an error.
 */
#include "pattern_parser.h"

#include <algorithm>

#include <base/try.h>

#include "code_points.h"

namespace weburl::pattern {

ParseOptions default_options() { return { "", "", false }; }
// A named group in a hostname stops at a dot, but a dot before it stays plain text because no
// prefix is set.
ParseOptions hostname_options() { return { ".", "", false }; }
ParseOptions pathname_options() { return { "/", "/", false }; }

// Working byte by byte is fine for UTF-8, since the escaped characters are ASCII and never occur
// inside a multi-byte sequence.
std::string escape_regexp_string(std::string_view input)
{
    std::string result;
    for (char c : input) {
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

// Escapes pattern syntax only, so "." and "/" stay bare: "a.b?" becomes "a.b\?".
std::string escape_pattern_string(std::string_view input)
{
    std::string result;
    for (char c : input) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

// A "/" delimiter gives "[^\/]+?". An empty one gives "[^]+?", which in ECMAScript matches one or
// more characters of any kind. add_part compares against this exact text.
std::string generate_segment_wildcard_regexp(ParseOptions const& options)
{
    return "[^" + escape_regexp_string(options.delimiter_code_point) + "]+?";
}

namespace {

PatternError error(std::string message) { return PatternError { std::move(message) }; }

// https://urlpattern.spec.whatwg.org/#pattern-parser
struct PatternParser {
    // The token pointers handed out by the methods point into this list, so it must not change
    // during parsing.
    std::vector<Token> token_list;
    // Held by reference, so the callback must outlive the parser.
    EncodingCallback const& encoding_callback;
    std::string segment_wildcard_regexp;
    std::vector<Part> part_list;
    // Literal text not yet encoded; joining it first lets the callback see the whole run.
    std::string pending_fixed_value;
    std::size_t index = 0;
    std::size_t next_numeric_name = 0;

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
    Token const* try_consume(TokenType type)
    {
        // The index must be inside the list. The main loop checks it once per round but may call
        // this several times, so it relies on a closing End token that the other calls don't take.
        Token const& next_token = token_list[index];
        if (next_token.type != type)
            return nullptr;
        ++index;
        return &next_token;
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
    Token const* try_consume_modifier()
    {
        // An asterisk is a wildcard or a modifier depending on where it stands; callers get here
        // only after a group or closing brace.
        if (auto* token = try_consume(TokenType::OtherModifier))
            return token;
        return try_consume(TokenType::Asterisk);
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
    Token const* try_consume_regexp_or_wildcard(Token const* name_token)
    {
        // After a name, an asterisk is left alone for the modifier step, so ":id*" repeats the
        // name.
        auto* token = try_consume(TokenType::Regexp);
        if (!name_token && !token)
            token = try_consume(TokenType::Asterisk);
        return token;
    }

    // https://urlpattern.spec.whatwg.org/#consume-a-required-token
    base::Expected<Token const*, PatternError> consume_required(TokenType type)
    {
        if (auto* token = try_consume(type))
            return token;
        return std::unexpected(error("unexpected token in pattern"));
    }

    // https://urlpattern.spec.whatwg.org/#consume-text
    std::string consume_text()
    {
        std::string result;
        while (true) {
            auto* token = try_consume(TokenType::Char);
            if (!token)
                token = try_consume(TokenType::EscapedChar);
            if (!token)
                break;
            result += token->value;
        }
        return result;
    }

    // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
    base::Expected<void, PatternError> maybe_add_part_from_pending_fixed_value()
    {
        if (pending_fixed_value.empty())
            return {};
        auto encoded_value = TRY(encoding_callback(pending_fixed_value));
        // Emptied so that the next flush doesn't store the same text again.
        pending_fixed_value.clear();
        part_list.push_back({ PartType::FixedText, std::move(encoded_value), PartModifier::None, "", "", "" });
        return {};
    }

    // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
    bool is_duplicate_name(std::string const& name) const
    {
        return std::ranges::any_of(part_list, [&](Part const& part) { return part.name == name; });
    }

    // https://urlpattern.spec.whatwg.org/#add-a-part
    base::Expected<void, PatternError> add_part(std::string prefix, Token const* name_token,
        Token const* regexp_or_wildcard_token, std::string const& suffix, Token const* modifier_token)
    {
        auto modifier = PartModifier::None;
        if (modifier_token) {
            if (modifier_token->value == "?")
                modifier = PartModifier::Optional;
            else if (modifier_token->value == "*")
                modifier = PartModifier::ZeroOrMore;
            else if (modifier_token->value == "+")
                modifier = PartModifier::OneOrMore;
        }
        // Braces around plain text with no modifier mean nothing, so "a{b}c" ends up as one part,
        // "abc". The prefix holds the whole text here, as the first consume_text call left nothing
        // for the suffix.
        if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
            pending_fixed_value += prefix;
            return {};
        }
        // Earlier text has to be stored first, or it would land after this part.
        TRY(maybe_add_part_from_pending_fixed_value());
        if (!name_token && !regexp_or_wildcard_token) {
            // An empty group such as "{}?" adds no part.
            if (prefix.empty())
                return {};
            auto encoded_value = TRY(encoding_callback(prefix));
            part_list.push_back({ PartType::FixedText, std::move(encoded_value), modifier, "", "", "" });
            return {};
        }
        std::string regexp_value;
        if (!regexp_or_wildcard_token)
            regexp_value = segment_wildcard_regexp;
        else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
            regexp_value = full_wildcard_regexp_value;
        else
            regexp_value = regexp_or_wildcard_token->value;
        auto type = PartType::Regexp;
        // The type is chosen by comparing text, so a segment wildcard written out in parentheses
        // becomes the same type as a bare name. The value is cleared because the generators
        // rebuild it from the type.
        if (regexp_value == segment_wildcard_regexp) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp_value) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token)
            name = name_token->value;
        else
            name = std::to_string(next_numeric_name++);
        if (is_duplicate_name(name))
            return std::unexpected(error("duplicate group name \"" + name + "\""));
        // Unlike pending text, an empty prefix or suffix does reach the callback, which must
        // accept it.
        auto encoded_prefix = TRY(encoding_callback(prefix));
        auto encoded_suffix = TRY(encoding_callback(suffix));
        part_list.push_back({ type, std::move(regexp_value), modifier, std::move(name), std::move(encoded_prefix),
            std::move(encoded_suffix) });
        return {};
    }
};

}

base::Expected<std::vector<Part>, PatternError> parse_pattern_string(
    std::string const& input, ParseOptions const& options, EncodingCallback const& encoding_callback)
{
    auto code_points = to_code_points(input);
    PatternParser parser {
        TRY(tokenize(code_points, TokenizePolicy::Strict)),
        encoding_callback,
        generate_segment_wildcard_regexp(options),
        {},
        {},
    };
    while (parser.index < parser.token_list.size()) {
        // Taken before looking for a group because it may be that group's prefix; if no group
        // follows, it is used as fixed text further down.
        auto* char_token = parser.try_consume(TokenType::Char);
        auto* name_token = parser.try_consume(TokenType::Name);
        auto* regexp_or_wildcard_token = parser.try_consume_regexp_or_wildcard(name_token);
        if (name_token || regexp_or_wildcard_token) {
            std::string prefix;
            if (char_token)
                prefix = char_token->value;
            // Only the configured prefix character stays with the group: with "/" configured,
            // "/:id" has a prefix, while "a:id" gives the text "a" and a group without one. An
            // escaped slash is another token type, so it remains text.
            if (!prefix.empty() && prefix != options.prefix_code_point) {
                parser.pending_fixed_value += prefix;
                prefix.clear();
            }
            TRY(parser.maybe_add_part_from_pending_fixed_value());
            auto* modifier_token = parser.try_consume_modifier();
            TRY(parser.add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token));
            continue;
        }
        auto* fixed_token = char_token;
        if (!fixed_token)
            fixed_token = parser.try_consume(TokenType::EscapedChar);
        if (fixed_token) {
            parser.pending_fixed_value += fixed_token->value;
            continue;
        }
        if (parser.try_consume(TokenType::Open)) {
            auto prefix = parser.consume_text();
            // Both may be null, in which case the braces hold only text and add_part decides
            // between pending text and a part with a modifier.
            name_token = parser.try_consume(TokenType::Name);
            regexp_or_wildcard_token = parser.try_consume_regexp_or_wildcard(name_token);
            auto suffix = parser.consume_text();
            TRY(parser.consume_required(TokenType::Close));
            auto* modifier_token = parser.try_consume_modifier();
            TRY(parser.add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token));
            continue;
        }
        // Stores trailing text before the end. A token that fits none of the forms above, such as
        // a stray closing brace or modifier, fails here, and taking End moves the index past the
        // list and stops the loop.
        TRY(parser.maybe_add_part_from_pending_fixed_value());
        TRY(parser.consume_required(TokenType::End));
    }
    // The move is explicit because returning a member of a local object would otherwise copy it.
    return std::move(parser.part_list);
}

}
