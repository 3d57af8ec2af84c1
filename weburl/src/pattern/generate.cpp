/*
 * Rebuilds text from a parsed part list, either as an anchored regular expression with its group
 * names or as a pattern string. Both walks go through the list in order and keep no state between
 * calls. The options should be the ones the list was parsed with, because wildcard parts carry
 * only their type and a segment wildcard's body is made again from the delimiter. The pattern
 * string walk also looks at neighbouring parts, since text written side by side can be read back
 * as one name, prefix or modifier.
 */
#include "generate.h"

#include "code_points.h"

namespace weburl::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
char const* modifier_to_string(PartModifier modifier)
{
    switch (modifier) {
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::Optional:
        return "?";
    case PartModifier::OneOrMore:
        return "+";
    case PartModifier::None:
        break;
    }
    return "";
}

char32_t first_code_point(std::string const& text)
{
    auto code_points = to_code_points(text);
    return code_points.empty() ? 0 : code_points.front();
}

// The parser names unnamed groups by a counter, so a leading digit marks a name that must not be
// written out.
bool starts_with_ascii_digit(std::string const& text) { return !text.empty() && is_ascii_digit(text.front()); }

}

RegularExpressionAndNames generate_regular_expression_and_name_list(
    std::vector<Part> const& part_list, ParseOptions const& options)
{
    std::string result = "^";
    std::vector<std::string> name_list;
    for (auto const& part : part_list) {
        if (part.type == PartType::FixedText) {
            // The group makes the modifier cover the whole text without adding a capture: "a.b"
            // with Optional becomes "(?:a\.b)?".
            if (part.modifier == PartModifier::None)
                result += escape_regexp_string(part.value);
            else
                result += "(?:" + escape_regexp_string(part.value) + ")" + modifier_to_string(part.modifier);
            continue;
        }
        // One name is stored per capture group written below, so name_list[i] belongs to group i +
        // 1, provided that part.value has no capture groups of its own.
        name_list.push_back(part.name);
        std::string regexp_value = part.value;
        if (part.type == PartType::SegmentWildcard)
            regexp_value = generate_segment_wildcard_regexp(options);
        else if (part.type == PartType::FullWildcard)
            regexp_value = full_wildcard_regexp_value;
        if (part.prefix.empty() && part.suffix.empty()) {
            // A capture inside a repetition keeps just its last round, so repeating modifiers go
            // inside the capture, as in "((?:x)+)", while "(x)?" can stay simple.
            if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional)
                result += "(" + regexp_value + ")" + modifier_to_string(part.modifier);
            else
                result += "((?:" + regexp_value + ")" + modifier_to_string(part.modifier) + ")";
            continue;
        }
        auto prefix = escape_regexp_string(part.prefix);
        auto suffix = escape_regexp_string(part.suffix);
        if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
            result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + modifier_to_string(part.modifier);
            continue;
        }
        // A repeated group with a prefix or suffix: the separators go between repetitions.
        result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)"
            + suffix + ")";
        // The text above already matches one or more rounds, so OneOrMore adds nothing. With
        // prefix "/", "/a/b" captures "a/b".
        if (part.modifier == PartModifier::ZeroOrMore)
            result += "?";
    }
    result += "$";
    return { std::move(result), std::move(name_list) };
}

std::string generate_pattern_string(std::vector<Part> const& part_list, ParseOptions const& options)
{
    std::string result;
    for (std::size_t index = 0; index < part_list.size(); ++index) {
        auto const& part = part_list[index];
        Part const* previous_part = index > 0 ? &part_list[index - 1] : nullptr;
        Part const* next_part = index + 1 < part_list.size() ? &part_list[index + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            // The parser accepts a modifier only after a group or a closing brace, hence the
            // braces.
            if (part.modifier == PartModifier::None)
                result += escape_pattern_string(part.value);
            else
                result += "{" + escape_pattern_string(part.value) + "}" + modifier_to_string(part.modifier);
            continue;
        }
        bool custom_name = !starts_with_ascii_digit(part.name);
        // Only braces can carry a suffix, or a prefix other than the configured one. With "/"
        // configured, prefix "/" gives "/:id" but prefix "-" gives "{-:id}".
        bool needs_grouping =
            !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix_code_point);
        // A segment wildcard directly followed by text that could continue its name
        // (or by an unnamed group) must be grouped to keep the name's end.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard
            && part.modifier == PartModifier::None && next_part && next_part->prefix.empty()
            && next_part->suffix.empty()) {
            if (next_part->type == PartType::FixedText) {
                if (is_valid_name_code_point(first_code_point(next_part->value), false))
                    needs_grouping = true;
            } else if (starts_with_ascii_digit(next_part->name)) {
                // Without braces, the parentheses of the unnamed group would be read as this
                // name's own regular expression.
                needs_grouping = true;
            }
        }
        // Otherwise a prefix character would be read back as this part's prefix.
        if (!needs_grouping && part.prefix.empty() && previous_part && previous_part->type == PartType::FixedText
            && !previous_part->value.empty() && options.prefix_code_point.size() == 1
            && previous_part->value.back() == options.prefix_code_point.front()) {
            // Fixed text "/" followed by a prefixless "id" becomes "/{:id}".
            needs_grouping = true;
        }
        if (needs_grouping)
            result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name)
            result += ":" + part.name;
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            // A bare name already means a segment wildcard, but an unnamed one has to be spelled
            // out; add_part recognises this exact text and restores the type.
            result += "(" + generate_segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // The short "*" is used only where it can't be read as a modifier: after a name, or
            // right after a group with no modifier, the parenthesised form is needed.
            if (!custom_name
                && (!previous_part || previous_part->type == PartType::FixedText
                    || previous_part->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(" + std::string(full_wildcard_regexp_value) + ")";
            }
        }
        // The backslash ends the name: "id" with suffix "x" becomes "{:id\x}", not "{:idx}".
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()
            && is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping)
            result += "}";
        result += modifier_to_string(part.modifier);
    }
    return result;
}

}
