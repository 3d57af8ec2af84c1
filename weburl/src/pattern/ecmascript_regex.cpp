// ECMAScript and PCRE2 share most syntax. What differs, and how it is handled:
// - "." excludes the four ECMAScript line terminators, not only "\n": spelled out.
// - "\s" is ECMAScript's Unicode white space set (PCRE2's is ASCII without UCP):
//   spelled out. "\v" is a single character, not PCRE2's vertical-space class.
// - Class syntax follows the "v" flag: nested classes, "&&" intersection and "--"
//   subtraction, which PCRE2 10.42 lacks, become lookahead assertions around a
//   one-character class. "[^]" (any character) and "[]" (nothing) are spelled out.
// - Group names may be any identifier; PCRE2 wants ASCII, so every named group is
//   renamed (the matcher reads groups by number anyway).
// - ECMAScript refuses what PCRE2 would accept: unknown escapes ("\H", "\R", ...),
//   "(?" forms other than ":", "=", "!", "<=", "<!" and "<name>", "(*VERB)",
//   lone "{", "}" and "]", and quantifiers with nothing to repeat.
// - Literal characters are written as "\x{...}" so that nothing is read as PCRE2 syntax.
#include "ecmascript_regex.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <base/try.h>

#include "code_points.h"

namespace weburl::pattern {

namespace {

// https://tc39.es/ecma262/#prod-WhiteSpace and #prod-LineTerminator
constexpr char const* white_space_items =
    "\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}";
constexpr char const* any_but_line_terminator = "[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
// Has to take exactly one character, line terminators included; the negated classes put it after a
// lookahead and rely on that.
constexpr char const* any_character = "[\\s\\S]";
// An empty negative lookahead fails at any position, which is what "[]" has to do.
constexpr char const* no_character = "(?!)";

std::string hex(char32_t code_point)
{
    // The longest code point gives "\x{10ffff}", 10 characters and the terminator. The closing
    // brace keeps a digit that follows in the pattern out of the number.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(code_point));
    return buffer;
}

std::unexpected<PatternError> invalid(std::string const& why)
{
    return std::unexpected(PatternError { "invalid regular expression: " + why });
}

// The range test comes first because the cast to char would fold larger code points onto ASCII:
// U+0124 would turn into "$".
bool is_syntax_character(char32_t c)
{
    return c < 0x80 && std::string_view("^$\\.*+?()[]{}|/").find(static_cast<char>(c)) != std::string_view::npos;
}

// https://tc39.es/ecma262/#prod-ClassSetReservedPunctuator
bool is_class_set_reserved_punctuator(char32_t c)
{
    return c < 0x80 && std::string_view("&-!#%,:;<=>@`~").find(static_cast<char>(c)) != std::string_view::npos;
}

// https://tc39.es/ecma262/#prod-ClassSetReservedDoublePunctuator (its first character)
bool is_class_set_double_punctuator_character(char32_t c)
{
    return c < 0x80 && std::string_view("&!#$%*+,.:;<=>?@^`~").find(static_cast<char>(c)) != std::string_view::npos;
}

// https://tc39.es/ecma262/#prod-ClassSetSyntaxCharacter
bool is_class_set_syntax_character(char32_t c)
{
    return c < 0x80 && std::string_view("()[]{}/-\\|").find(static_cast<char>(c)) != std::string_view::npos;
}

// One class operand: `simple` can sit inside a PCRE2 "[...]" (empty when it cannot);
// `standalone` matches the same single character on its own.
struct ClassMatcher {
    // Items without their brackets, so that those of several operands can be joined inside one
    // "[...]".
    std::string simple;
    std::string standalone;
    // Set only by code_point_matcher. A range needs it at both ends, so "[\d-z]" is refused.
    std::optional<char32_t> single_code_point;
};

ClassMatcher code_point_matcher(char32_t c) { return { hex(c), "[" + hex(c) + "]", c }; }

// Joins the members of one class. While they are all simple, one bracket pair is enough:
// "[[a-c]d]" gives "[\x{61}-\x{63}\x{64}]". A member without a simple form, such as \S, makes the
// class a group of alternatives: "[\d\S]" gives "(?:[\d]|[^...])". Negated classes and groups
// return an empty simple, so an enclosing class has to add them as alternatives in turn.
ClassMatcher union_matcher(std::string const& simple_items, std::vector<std::string> const& alternatives, bool negated)
{
    if (alternatives.empty()) {
        // PCRE2 by default reads a "]" right after "[" or "[^" as a literal, so an empty class
        // cannot be written with brackets.
        if (simple_items.empty())
            return { "", negated ? any_character : no_character, {} };
        if (negated)
            return { "", "[^" + simple_items + "]", {} };
        return { simple_items, "[" + simple_items + "]", {} };
    }
    std::string any_of = "(?:";
    if (!simple_items.empty())
        any_of += "[" + simple_items + "]|";
    for (std::size_t i = 0; i < alternatives.size(); ++i)
        any_of += (i ? "|" : "") + alternatives[i];
    any_of += ")";
    // The lookahead refuses a character that one of the members matches, then any_character takes
    // it. At the end of the subject there is nothing to take, so a negated class fails there too.
    if (negated)
        return { "", "(?:(?!" + any_of + ")" + any_character + ")", {} };
    return { "", any_of, {} };
}

// The shape of one group. Both passes count the "(" in the same order, so the second finds what
// the first noted by the same index.
struct Group {
    bool capturing = false;
    bool assertion = false;
    // Known only at the ")", when the quantifier after it comes into view, but needed at the "(",
    // which is why there are two passes.
    bool empty_iteration_check = false;
    // PCRE2 number of the extra capture written in front of the group; stays 0 when there is none.
    std::size_t helper_number = 0;
};

// Good for one translate() call, since groups and capture_numbers are only appended to. The
// parsing methods read at position and on success leave it behind the text they took; an error
// ends the whole translation.
struct Translator {
    std::u32string input;
    std::size_t position = 0;
    std::string output;
    // Source name to "g0", "g1" and so on, filled before the first pass.
    std::map<std::u32string, std::string> group_names;
    std::vector<Group> groups;  // in the order of their "("
    // Entry n - 1 is the PCRE2 number of ECMAScript group n. It is filled between the passes, so
    // the first pass sees it empty.
    std::vector<std::size_t> capture_numbers;
    std::size_t class_depth = 0;
    // The outermost "[" is not counted, so 33 levels can be open at once.
    static constexpr std::size_t max_class_depth = 32;

    bool at_end() const { return position >= input.size(); }
    // Gives 0 past the end, which equals none of the syntax characters; at_end() tells the end
    // from a real U+0000.
    char32_t peek(std::size_t ahead = 0) const { return position + ahead < input.size() ? input[position + ahead] : 0; }
    // compare throws when position is past the end, so position may reach input.size() but not go
    // beyond it.
    bool looking_at(std::u32string_view text) const { return input.compare(position, text.size(), text) == 0; }

    // https://tc39.es/ecma262/#prod-GroupName
    base::Expected<std::u32string, PatternError> parse_group_name()
    {
        // Called after "<".
        std::u32string name;
        while (!at_end() && peek() != '>') {
            if (!is_valid_name_code_point(peek(), name.empty()))
                return invalid("bad group name");
            name += input[position++];
        }
        if (at_end() || name.empty())
            return invalid("bad group name");
        ++position;
        return name;
    }

    // Gives every named group an ASCII name before translation, since "\k<name>"
    // may refer to a later group.
    base::Expected<void, PatternError> collect_group_names()
    {
        // Classes need no special care: parse_class_operand refuses an unescaped "(", so a "(?<"
        // inside one belongs to a pattern that fails anyway. "(?<=" and "(?<!" are lookbehinds,
        // not names.
        for (std::size_t i = 0; i + 3 < input.size(); ++i) {
            // Steps over the escaped character, so that "\(?<a>" is not taken for a group.
            if (input[i] == '\\') {
                ++i;
                continue;
            }
            if (input[i] != '(' || input[i + 1] != '?' || input[i + 2] != '<' || input[i + 3] == '='
                || input[i + 3] == '!')
                continue;
            position = i + 3;
            auto name = TRY(parse_group_name());
            if (group_names.contains(name))
                return invalid("duplicate group name");
            // The right side is evaluated before operator[] inserts the name, so the numbering
            // starts at "g0".
            group_names[name] = "g" + std::to_string(group_names.size());
        }
        position = 0;
        return {};
    }

    // \u escapes, after the "u": "XXXX", "XXXX\uXXXX" surrogate pairs, or "{X...}".
    base::Expected<char32_t, PatternError> parse_unicode_escape()
    {
        auto hex_value = [&](std::size_t count) -> std::optional<char32_t> {
            char32_t value = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (!is_ascii_hex_digit(peek(i)))
                    return std::nullopt;
                value = value * 16
                    + static_cast<char32_t>(std::stoi(std::string(1, static_cast<char>(peek(i))), nullptr, 16));
            }
            position += count;
            return value;
        };
        if (peek() == '{') {
            ++position;
            char32_t value = 0;
            std::size_t digits = 0;
            while (is_ascii_hex_digit(peek())) {
                value = value * 16
                    + static_cast<char32_t>(std::stoi(std::string(1, static_cast<char>(peek())), nullptr, 16));
                // Tested after each digit, so value cannot overflow however many digits follow.
                if (value > 0x10FFFF)
                    return invalid("code point out of range");
                ++position, ++digits;
            }
            if (digits == 0 || peek() != '}')
                return invalid("bad \\u{} escape");
            ++position;
            if (value >= 0xD800 && value <= 0xDFFF)
                return invalid("lone surrogates are not supported");
            return value;
        }
        auto lead = hex_value(4);
        if (!lead)
            return invalid("bad \\u escape");
        if (*lead >= 0xD800 && *lead <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
            std::size_t saved = position;
            position += 2;
            auto trail = hex_value(4);
            if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF)
                return 0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00);
            position = saved;
        }
        // Catches a lead without its trail and a trail on its own; UTF-8 has no form for either.
        if (*lead >= 0xD800 && *lead <= 0xDFFF)
            return invalid("lone surrogates are not supported");
        return *lead;
    }

    // \p{...} and \P{...}, after the "p" or "P".
    base::Expected<std::string, PatternError> parse_property(bool negated)
    {
        if (peek() != '{')
            return invalid("bad property escape");
        ++position;
        std::string name;
        std::string value;
        bool has_value = false;
        // Letters, digits, "_" and a single "=" are all that pass, so the text can go into the
        // output unescaped.
        while (!at_end() && peek() != '}') {
            char32_t c = input[position++];
            if (!(is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '='))
                return invalid("bad property escape");
            if (c == '=') {
                if (has_value)
                    return invalid("bad property escape");
                has_value = true;
                continue;
            }
            (has_value ? value : name) += static_cast<char>(c);
        }
        if (at_end() || name.empty() || (has_value && value.empty()))
            return invalid("bad property escape");
        ++position;
        std::string property = name;
        if (has_value) {
            // PCRE2 takes a general category by its bare value: "\p{gc=Lu}" becomes "\p{Lu}",
            // while "\p{Script=Greek}" becomes "\p{sc:Greek}".
            if (name == "General_Category" || name == "gc")
                property = value;
            else if (name == "Script" || name == "sc")
                property = "sc:" + value;
            else if (name == "Script_Extensions" || name == "scx")
                property = "scx:" + value;
            else
                return invalid("unknown property " + name);
        }
        return std::string(negated ? "\\P{" : "\\p{") + property + "}";
    }

    // CharacterEscape and CharacterClassEscape, after the backslash; shared by atoms
    // and classes. Returns a class matcher, or a code point.
    base::Expected<ClassMatcher, PatternError> parse_shared_escape(bool in_class)
    {
        if (at_end())
            return invalid("\\ at end of pattern");
        char32_t c = input[position++];
        switch (c) {
        case 'd':
        case 'D':
        case 'w':
        case 'W': {
            // The escape is valid both on its own and inside "[...]", so one text serves as simple
            // and standalone.
            std::string text = std::string("\\") + static_cast<char>(c);
            return ClassMatcher { text, text, {} };
        }
        case 's':
            return ClassMatcher { white_space_items, std::string("[") + white_space_items + "]", {} };
        case 'S':
            // simple stays empty, because a negated set cannot be listed as items in a positive
            // "[...]"; union_matcher then uses an alternative.
            return ClassMatcher { "", std::string("[^") + white_space_items + "]", {} };
        case 'p':
        case 'P': {
            auto property = TRY(parse_property(c == 'P'));
            return ClassMatcher { property, property, {} };
        }
        case 'f':
            return code_point_matcher(0x0C);
        case 'n':
            return code_point_matcher(0x0A);
        case 'r':
            return code_point_matcher(0x0D);
        case 't':
            return code_point_matcher(0x09);
        case 'v':
            return code_point_matcher(0x0B);
        case 'c':
            if (!is_ascii_alpha(peek()))
                return invalid("bad \\c escape");
            // Keeps the low five bits of the letter: "\cJ" gives 74 % 32 = 10, a line feed, and
            // "\cj" gives 106 % 32 = 10 as well.
            return code_point_matcher(input[position++] % 32);
        case '0':
            // "\0" stands for U+0000 only when no digit follows; "\01" is an error.
            if (is_ascii_digit(peek()))
                return invalid("octal escapes are not allowed");
            return code_point_matcher(0);
        case 'x': {
            if (!is_ascii_hex_digit(peek()) || !is_ascii_hex_digit(peek(1)))
                return invalid("bad \\x escape");
            auto value = static_cast<char32_t>(std::stoi(to_utf8(input.substr(position, 2)), nullptr, 16));
            position += 2;
            return code_point_matcher(value);
        }
        case 'u':
            return code_point_matcher(TRY(parse_unicode_escape()));
        default:
            break;
        }
        // What is left must be an escaped literal. The set is wider in a class: "\-" is accepted
        // there and is an error elsewhere.
        if (is_syntax_character(c))
            return code_point_matcher(c);
        // Outside a class, translate_pass takes "\b" as a word boundary before it gets here;
        // inside one it is a backspace.
        if (in_class && c == 'b')
            return code_point_matcher(0x08);
        if (in_class && is_class_set_reserved_punctuator(c))
            return code_point_matcher(c);
        return invalid("unknown escape \\" + to_utf8(std::u32string(1, c)));
    }

    // https://tc39.es/ecma262/#prod-ClassSetOperand (and the start of a ClassSetRange)
    base::Expected<ClassMatcher, PatternError> parse_class_operand()
    {
        if (at_end())
            return invalid("unterminated character class");
        char32_t c = peek();
        if (c == '[') {
            ++position;
            // Nested classes recurse; a bound keeps hostile input off the stack's end.
            if (++class_depth > max_class_depth)
                return invalid("classes nested too deeply");
            // No TRY here, so that the depth is lowered again whether or not the nested class
            // parsed.
            auto nested = parse_class();
            --class_depth;
            return nested;
        }
        if (c == '\\') {
            ++position;
            if (peek() == 'q')
                return invalid("\\q{} string literals are not supported");
            return parse_shared_escape(true);
        }
        if (is_class_set_syntax_character(c))
            return invalid("unescaped syntax character in class");
        // Refused only when doubled: "[&]" holds a literal, "[&&]" is an error.
        if (is_class_set_double_punctuator_character(c) && peek(1) == c)
            return invalid("reserved double punctuator in class");
        ++position;
        return code_point_matcher(c);
    }

    // https://tc39.es/ecma262/#prod-ClassContents with the "v" flag; after the "[".
    base::Expected<ClassMatcher, PatternError> parse_class()
    {
        bool negated = false;
        if (peek() == '^') {
            negated = true;
            ++position;
        }
        // An empty class is settled here, since parse_class_operand treats "]" as an error.
        if (peek() == ']') {
            ++position;
            return union_matcher("", {}, negated);
        }
        auto first = TRY(parse_class_operand());
        // A set operation takes single operands joined by one kind of operator. "[a-z&&b]" begins
        // with a range, so it is read as a union below and refused at the "&&"; "[[a-z]&&b]"
        // works.
        if (looking_at(U"&&") || looking_at(U"--")) {
            bool intersection = looking_at(U"&&");
            std::vector<ClassMatcher> operands { first };
            while (looking_at(intersection ? U"&&" : U"--")) {
                position += 2;
                operands.push_back(TRY(parse_class_operand()));
            }
            if (peek() != ']')
                return invalid("mixed class set operators");
            ++position;
            std::string matcher = "(?:";
            // All operands but the last become lookaheads at the same position, and the last takes
            // the character: "[\w&&\d]" gives "(?:(?=\w)\d)".
            if (intersection) {
                for (std::size_t i = 0; i + 1 < operands.size(); ++i)
                    matcher += "(?=" + operands[i].standalone + ")";
                matcher += operands.back().standalone;
            } else {
                // The first operand takes the character and the others must not match it:
                // "[\w--\d]" gives "(?:(?!\d)\w)".
                for (std::size_t i = 1; i < operands.size(); ++i)
                    matcher += "(?!" + operands[i].standalone + ")";
                matcher += operands.front().standalone;
            }
            matcher += ")";
            if (negated)
                return ClassMatcher { "", "(?:(?!" + matcher + ")" + any_character + ")", {} };
            return ClassMatcher { "", matcher, {} };
        }
        std::string simple_items;
        std::vector<std::string> alternatives;
        // Starts with the operand already read for the operator test above; later rounds find it
        // empty and read their own.
        std::optional<ClassMatcher> operand = std::move(first);
        while (true) {
            if (!operand) {
                if (at_end())
                    return invalid("unterminated character class");
                if (peek() == ']') {
                    ++position;
                    break;
                }
                if (looking_at(U"&&") || looking_at(U"--"))
                    return invalid("mixed class set operators");
                operand = TRY(parse_class_operand());
            }
            // A "-" followed by another "-" is the subtraction operator, not a range, and is left
            // for the next round to refuse.
            if (operand->single_code_point && peek() == '-' && peek(1) != '-') {
                ++position;
                auto end = TRY(parse_class_operand());
                if (!end.single_code_point || *end.single_code_point < *operand->single_code_point)
                    return invalid("bad class range");
                simple_items += hex(*operand->single_code_point) + "-" + hex(*end.single_code_point);
            } else if (!operand->simple.empty()) {
                simple_items += operand->simple;
            } else {
                alternatives.push_back(operand->standalone);
            }
            operand.reset();
        }
        return union_matcher(simple_items, alternatives, negated);
    }

    // Quantifier braces, at "{": "{n}", "{n,}" or "{n,m}". Gives nothing when the
    // text is no quantifier, and an empty text when its bounds are out of order.
    std::optional<std::string> parse_brace_quantifier()
    {
        // A separate index, so that position stays at the "{" when the text is no quantifier.
        std::size_t end = position + 1;
        // Saturates: any bound past a million is as good as infinite here.
        auto number = [&]() -> std::optional<unsigned long> {
            std::size_t start = end;
            unsigned long value = 0;
            while (end < input.size() && is_ascii_digit(input[end]))
                value = std::min(value * 10 + (input[end++] - '0'), 1'000'000'000ul);
            return end > start ? std::optional(value) : std::nullopt;
        };
        auto minimum = number();
        if (!minimum)
            return std::nullopt;
        // "{3}" has equal bounds and passes the order test; in "{3,}" number() gives nothing for
        // the maximum and the test is skipped.
        auto maximum = minimum;
        if (end < input.size() && input[end] == ',') {
            ++end;
            maximum = number();
        }
        if (end >= input.size() || input[end] != '}')
            return std::nullopt;
        // The digits go out as written; the saturated values serve only the order test.
        auto text = to_utf8(input.substr(position, end + 1 - position));
        position = end + 1;
        if (maximum && *maximum < *minimum)
            return std::string();
        return text;
    }

    // Whether the text at the current position repeats the preceding atom with a
    // lower bound of zero.
    bool quantifier_allows_zero() const
    {
        if (peek() == '?' || peek() == '*')
            return true;
        if (peek() != '{')
            return false;
        std::size_t i = position + 1;
        // The zeros must run up to a "," or "}": "{0,3}" and "{00}" allow zero, "{05}" does not.
        while (i < input.size() && input[i] == '0')
            ++i;
        return i > position + 1 && i < input.size() && (input[i] == ',' || input[i] == '}');
    }

    // One pass over the source. The first pass (`emit` false) checks the syntax and
    // notes each group's shape; the second writes the PCRE2 pattern.
    base::Expected<void, PatternError> translate_pass(bool emit)
    {
        position = 0;
        class_depth = 0;
        // The first pass's text is thrown away here; it lacks the helpers and the numbered back
        // references.
        output.clear();
        std::vector<std::size_t> open_groups;
        std::size_t next_group = 0;
        // True after something that a quantifier may repeat. This is what refuses "^*", "(*VERB)"
        // and "a++", which PCRE2 would read as possessive.
        bool can_quantify = false;
        while (!at_end()) {
            char32_t c = input[position++];
            switch (c) {
            case '\\': {
                char32_t next = peek();
                if (next == 'b' || next == 'B') {
                    ++position;
                    output += next == 'b' ? "\\b" : "\\B";
                    can_quantify = false;
                    break;
                }
                if (next == 'k') {
                    ++position;
                    if (peek() != '<')
                        return invalid("bad \\k escape");
                    ++position;
                    auto name = TRY(parse_group_name());
                    auto renamed = group_names.find(name);
                    if (renamed == group_names.end())
                        return invalid("reference to an unknown group name");
                    output += "\\k<" + renamed->second + ">";
                    can_quantify = true;
                    break;
                }
                if (next >= '1' && next <= '9') {
                    std::size_t number = 0;
                    // Takes all the digits, so "\12" means group 12; the cap keeps a long number
                    // from overflowing.
                    while (is_ascii_digit(peek()))
                        number = std::min<std::size_t>(number * 10 + (input[position++] - '0'), 100'000);
                    // The first pass cannot judge the number, as the group may still follow.
                    // Helpers shift the numbering: in "(a*)?(b)\2" the second group is PCRE2's
                    // third, so "\2" is written as "\g{3}".
                    if (emit) {
                        if (number > capture_numbers.size())
                            return invalid("reference to a group that does not exist");
                        output += "\\g{" + std::to_string(capture_numbers[number - 1]) + "}";
                    }
                    can_quantify = true;
                    break;
                }
                auto matcher = TRY(parse_shared_escape(false));
                output += matcher.standalone;
                can_quantify = true;
                break;
            }
            case '(': {
                std::size_t group = next_group++;
                if (!emit)
                    groups.emplace_back();
                // "(a*)?" comes out as "(?:(?=([\s\S]*))(a*)(?!\g{1}$))?". Where a* matches
                // nothing, the text left is still what the helper captured, so the negative
                // lookahead fails and the "?" skips the group.
                if (emit && groups[group].empty_iteration_check) {
                    // ECMAScript gives up an iteration of a group that matched nothing
                    // (so an optional group that could only match empty stays unset);
                    // PCRE2 keeps it. The helper captures the rest of the subject, and
                    // the group must end somewhere else.
                    output += "(?:(?=([\\s\\S]*))";
                }
                bool assertion = false;
                bool capturing = true;
                if (peek() == '?') {
                    ++position;
                    char32_t kind = peek();
                    if (kind == ':') {
                        ++position;
                        output += "(?:";
                        capturing = false;
                    } else if (kind == '=' || kind == '!') {
                        ++position;
                        output += std::string("(?") + static_cast<char>(kind);
                        assertion = true;
                        capturing = false;
                    } else if (kind == '<' && (peek(1) == '=' || peek(1) == '!')) {
                        output += std::string("(?<") + static_cast<char>(peek(1));
                        position += 2;
                        assertion = true;
                        capturing = false;
                    } else if (kind == '<') {
                        ++position;
                        auto name = TRY(parse_group_name());
                        // collect_group_names has already stored this name, so operator[] finds it
                        // and inserts nothing.
                        output += "(?<" + group_names[name] + ">";
                    } else {
                        return invalid("unknown group kind");
                    }
                } else {
                    output += "(";
                }
                groups[group].capturing = capturing;
                groups[group].assertion = assertion;
                open_groups.push_back(group);
                can_quantify = false;
                break;
            }
            case ')': {
                if (open_groups.empty())
                    return invalid("unmatched )");
                auto& group = groups[open_groups.back()];
                open_groups.pop_back();
                output += ")";
                // The quantifier is still unread, so it can be looked at here. In the second pass
                // the text added closes the lookahead and then the "(?:" opened before the group,
                // so the quantifier written next repeats all of it.
                if (!emit)
                    group.empty_iteration_check = !group.assertion && quantifier_allows_zero();
                else if (group.empty_iteration_check)
                    output += "(?!\\g{" + std::to_string(group.helper_number) + "}$))";
                // With the "v" flag a lookahead or lookbehind cannot be repeated, so "(?=a)*" is
                // an error.
                can_quantify = !group.assertion;
                break;
            }
            case '[': {
                auto matcher = TRY(parse_class());
                output += matcher.standalone;
                can_quantify = true;
                break;
            }
            case '.':
                output += any_but_line_terminator;
                can_quantify = true;
                break;
            case '*':
            case '+':
            case '?':
            case '{': {
                std::string quantifier(1, static_cast<char>(c));
                if (c == '{') {
                    // Back to the "{", where parse_brace_quantifier expects to start.
                    --position;
                    auto braces = parse_brace_quantifier();
                    if (!braces)
                        return invalid("lone {");
                    if (braces->empty())
                        return invalid("numbers out of order in {} quantifier");
                    quantifier = *braces;
                }
                if (!can_quantify)
                    return invalid("nothing to repeat");
                output += quantifier;
                // A "?" here makes the quantifier lazy. It has to be taken now, because once
                // can_quantify is false it would be refused as a second quantifier.
                if (peek() == '?') {
                    ++position;
                    output += "?";
                }
                can_quantify = false;
                break;
            }
            case '}':
            case ']':
                return invalid("lone " + std::string(1, static_cast<char>(c)));
            case '|':
            case '^':
            case '$':
                output += static_cast<char>(c);
                can_quantify = false;
                break;
            default:
                // ASCII letters and digits stand for themselves in PCRE2 when no backslash
                // precedes them; other characters, such as a space or "#", go out in hex.
                if (c < 0x80 && (is_ascii_alpha(c) || is_ascii_digit(c)))
                    output += static_cast<char>(c);
                else
                    output += hex(c);
                can_quantify = true;
                break;
            }
        }
        if (!open_groups.empty())
            return invalid("unterminated group");
        return {};
    }

    // The names must be known before a "\k" is met, the group shapes before the groups are
    // numbered, and the numbers before the second pass writes them.
    base::Expected<TranslatedRegex, PatternError> translate()
    {
        TRY(collect_group_names());
        TRY(translate_pass(false));
        // Number the PCRE2 groups: each helper comes just before its group.
        std::size_t number = 0;
        // PCRE2 counts opening parentheses, so this order must agree with what the second pass
        // writes. In "(a*)?(b)" the helper gets 1, the first group 2 and the second 3, which makes
        // capture_numbers {2, 3}.
        for (auto& group : groups) {
            if (group.empty_iteration_check)
                group.helper_number = ++number;
            if (group.capturing)
                capture_numbers.push_back(++number);
        }
        TRY(translate_pass(true));
        return TranslatedRegex { std::move(output), std::move(capture_numbers) };
    }
};

}

base::Expected<TranslatedRegex, PatternError> translate_ecmascript_regex(std::string_view source)
{
    Translator translator;
    translator.input = to_code_points(source);
    return translator.translate();
}

}
