#include <updater/semver.h>

#include <algorithm>
#include <charconv>
#include <tuple>

namespace updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_character(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_all_digits(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_digit); }

// <numeric identifier> ::= "0" | <positive digit> | <positive digit> <digits>
base::Result<std::uint64_t> parse_numeric_part(std::string_view text, char const* part)
{
    if (!is_all_digits(text))
        return base::fail(std::string("the ") + part + " version must be a number");
    if (text.size() > 1 && text.front() == '0')
        return base::fail(std::string("the ") + part + " version must not have a leading zero");
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return base::fail(std::string("the ") + part + " version is too large");
    return value;
}

// Empty parts are kept so that callers can refuse them: "1..2" gives "1", "" and "2", and an empty
// text gives one empty part. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

// <pre-release> and <build>: dot-separated, non-empty identifiers of [0-9A-Za-z-];
// numeric pre-release identifiers must not have leading zeros.
base::Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool is_pre_release)
{
    auto const what = is_pre_release ? std::string("pre-release") : std::string("build metadata");
    std::vector<std::string> identifiers;
    for (auto identifier : split_dots(text)) {
        if (identifier.empty())
            return base::fail("empty identifier in " + what);
        if (!std::ranges::all_of(identifier, is_identifier_character))
            return base::fail("invalid character in " + what + " identifier `" + std::string(identifier) + "`");
        if (is_pre_release && is_all_digits(identifier) && identifier.size() > 1 && identifier.front() == '0')
            return base::fail("numeric pre-release identifier `" + std::string(identifier) + "` has a leading zero");
        identifiers.emplace_back(identifier);
    }
    return identifiers;
}

std::string join_dots(std::vector<std::string> const& identifiers)
{
    std::string text;
    for (auto const& identifier : identifiers) {
        // An empty result marks the first identifier, which works because parsed identifiers are
        // never empty.
        if (!text.empty())
            text += '.';
        text += identifier;
    }
    return text;
}

// Digit strings of any length, by value: the one with fewer significant digits
// is smaller, equal lengths compare digit by digit.
std::strong_ordering compare_digit_strings(std::string_view a, std::string_view b)
{
    // Zeros alone reduce to an empty view, so "0" and "000" are equal in value. "007" against "12"
    // becomes "7" against "12", and the shorter one is smaller without any conversion that could
    // overflow.
    auto significant = [](std::string_view digits) {
        auto first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : digits.substr(first);
    };
    auto a_value = significant(a), b_value = significant(b);
    if (auto order = a_value.size() <=> b_value.size(); order != 0)
        return order;
    return a_value.compare(b_value) <=> 0;
}

// https://semver.org/spec/v2.0.0.html#spec-item-11 (items 11.4.1 to 11.4.4).
std::strong_ordering compare_pre_release_identifiers(std::string_view a, std::string_view b)
{
    bool a_numeric = is_all_digits(a), b_numeric = is_all_digits(b);
    if (a_numeric && b_numeric)
        return compare_digit_strings(a, b);
    // A number ranks below a text, so "1.0.0-9" comes before "1.0.0-alpha".
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// Unlike the pre-release comparison, this must settle numbers with leading zeros, which build
// metadata may have: "1" comes before "01", and both before "2". Different texts therefore never
// compare as equal.
std::strong_ordering compare_build_identifiers(std::string_view a, std::string_view b)
{
    bool a_numeric = is_all_digits(a), b_numeric = is_all_digits(b);
    if (a_numeric && b_numeric) {
        if (auto order = compare_digit_strings(a, b); order != 0)
            return order;
        // Same value: fewer leading zeros, that is the shorter text, first.
        return a.size() <=> b.size();
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

template<typename CompareIdentifiers>
std::strong_ordering compare_lists(
    std::vector<std::string> const& a, std::vector<std::string> const& b, CompareIdentifiers compare)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto order = compare(a[i], b[i]); order != 0)
            return order;
    }
    return a.size() <=> b.size();
}

}

base::Result<SemanticVersion> parse_semantic_version(std::string_view input)
{
    auto fail = [&](std::string const& reason) {
        return base::fail("invalid semantic version `" + std::string(input) + "`: " + reason);
    };
    if (input.empty())
        return fail("empty text");

    auto text = input;
    std::string_view build_text, pre_release_text;
    bool has_build = false, has_pre_release = false;
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        build_text = text.substr(plus + 1);
        text = text.substr(0, plus);
        has_build = true;
    }
    if (auto hyphen = text.find('-'); hyphen != std::string_view::npos) {
        pre_release_text = text.substr(hyphen + 1);
        text = text.substr(0, hyphen);
        has_pre_release = true;
    }

    auto core = split_dots(text);
    if (core.size() != 3)
        return fail("expected major.minor.patch");
    SemanticVersion version;
    char const* const names[] = { "major", "minor", "patch" };
    std::uint64_t* const fields[] = { &version.major, &version.minor, &version.patch };
    for (size_t i = 0; i < 3; ++i) {
        auto value = parse_numeric_part(core[i], names[i]);
        if (!value)
            return fail(value.error().message);
        *fields[i] = *value;
    }
    if (has_pre_release) {
        auto identifiers = parse_identifiers(pre_release_text, true);
        if (!identifiers)
            return fail(identifiers.error().message);
        version.pre_release = std::move(*identifiers);
    }
    if (has_build) {
        auto identifiers = parse_identifiers(build_text, false);
        if (!identifiers)
            return fail(identifiers.error().message);
        version.build = std::move(*identifiers);
    }
    return version;
}

// For a parsed version this gives back the exact input, as the numbers had no leading zeros and
// the identifiers are stored unchanged.
std::string SemanticVersion::text() const
{
    auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty())
        text += "-" + join_dots(pre_release);
    if (!build.empty())
        text += "+" + join_dots(build);
    return text;
}

// Build metadata counts here, although the semver precedence rules ignore it: 1.0.0-rc.1 < 1.0.0 <
// 1.0.0+1. Parsed versions are equal only when their texts are the same.
std::strong_ordering compare_versions(SemanticVersion const& a, SemanticVersion const& b)
{
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0)
        return order;
    // A version without pre-release ranks above one with it.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto order = compare_lists(a.pre_release, b.pre_release, compare_pre_release_identifiers); order != 0)
        return order;
    // Build metadata: none ranks below some.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_lists(a.build, b.build, compare_build_identifiers);
}

}
