/*
 * Decides whether a caller may use a key of an access table, and which of that key's entries let
 * it in. Pattern texts become URL patterns through remote_url_pattern, and match_remote_patterns
 * tests a URL against a table's patterns, returning the hits as a bit mask. check_access reads
 * such a mask from the caller, along with its local flag, and compares the caller's labels with
 * each entry's globs. Bit numbers are pattern indexes, so a mask is only meaningful with the table
 * it was computed from.
 */
#include <shell/access.h>

namespace shell {

namespace {

// Matches one bracket expression at the start of `pattern` against `c`.
// Returns the length of the expression, or 0 when it is not closed (then the
// "[" is an ordinary character).
std::size_t bracket_length(std::string_view pattern, char c, bool& matched)
{
    // Index 0 is the "[" itself. For c = 'b', "[a-c]" returns 5 with a match, while "[!a-c]"
    // returns 6 without one.
    std::size_t i = 1;
    bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    bool any = false;
    bool first = true;
    // A "]" directly after the opening or the negation is a member, not the end: "[]a]" accepts
    // "]" or "a".
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        char low = pattern[i];
        if (low == '\\' && i + 1 < pattern.size())
            low = pattern[++i];
        char high = low;
        // A "-" right before the closing "]" forms no range, so "[a-]" accepts "a" or "-".
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            if (high == '\\' && i + 3 < pattern.size())
                high = pattern[++i + 2];
            i += 2;
        }
        if (c >= low && c <= high)
            any = true;
        ++i;
    }
    if (i >= pattern.size())
        return 0;
    matched = any != negated;
    return i + 1;
}

}

// Must match the whole text. On a mismatch it returns to the latest star only, which is enough and
// avoids recursion. With "*ab" on "aab" the star first takes nothing, "b" fails against the second
// "a", then the star takes one character and "ab" fits.
bool glob_match(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            char c = pattern[p];
            if (c == '*') {
                star = p++;
                star_text = t;
                continue;
            }
            if (c == '?') {
                ++p, ++t;
                continue;
            }
            if (c == '[') {
                bool matched = false;
                if (auto length = bracket_length(pattern.substr(p), text[t], matched); length != 0) {
                    if (matched) {
                        p += length, ++t;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p, ++t;
                    continue;
                }
            } else {
                // A backslash makes the next character literal; as the pattern's last character it
                // stands for itself.
                if (c == '\\' && p + 1 < pattern.size())
                    c = pattern[++p];
                if (c == text[t]) {
                    ++p, ++t;
                    continue;
                }
            }
        }
        // A mismatch: let the last star take one more character, if there was one.
        if (star == std::string_view::npos)
            return false;
        p = star + 1;
        t = ++star_text;
    }
    // The text is used up, so only stars, which may match nothing, can be left over.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

base::Result<weburl::UrlPattern> remote_url_pattern(std::string_view text)
{
    auto pattern = weburl::UrlPattern::create(std::string(text));
    if (!pattern)
        return base::fail("invalid URL pattern \"" + std::string(text) + "\": " + pattern.error().message);
    // An empty or "/" path means the whole site here and is widened to "*" below; a longer path is
    // kept as written.
    bool open_path = pattern->pathname().empty() || pattern->pathname() == "/";
    if (!open_path && !pattern->search().empty() && !pattern->hash().empty())
        return std::move(*pattern);
    weburl::UrlPatternInit init {
        .protocol = pattern->protocol(),
        .username = pattern->username(),
        .password = pattern->password(),
        .hostname = pattern->hostname(),
        .port = pattern->port(),
        .pathname = open_path ? "*" : pattern->pathname(),
        .search = pattern->search().empty() ? "*" : pattern->search(),
        .hash = pattern->hash().empty() ? "*" : pattern->hash(),
        .base_url = std::nullopt,
    };
    auto widened = weburl::UrlPattern::create(init);
    if (!widened)
        return base::fail("invalid URL pattern \"" + std::string(text) + "\": " + widened.error().message);
    return std::move(*widened);
}

std::uint64_t match_remote_patterns(AccessTable const& table, std::string_view url)
{
    std::uint64_t matches = 0;
    std::string input(url);
    for (std::size_t i = 0; i < table.remote_patterns.size() && i < max_access_patterns; ++i) {
        // A test that fails with an error counts as no match.
        auto accepted = table.remote_patterns[i].pattern.test(input);
        if (accepted && *accepted)
            matches |= std::uint64_t(1) << i;
    }
    return matches;
}

std::optional<Admission> check_access(AccessTable const& table, std::string_view key, Caller const& caller)
{
    if (table.denied.find(key) != table.denied.end())
        return std::nullopt;
    auto found = table.allowed.find(key);
    if (found == table.allowed.end())
        return std::nullopt;
    auto const& entries = found->second;
    Admission admission { &entries, 0 };
    for (std::size_t i = 0; i < entries.size() && i < max_access_patterns; ++i) {
        auto const& entry = entries[i];
        // An entry with a remote index serves only non-local callers whose mask has that bit; an
        // entry without one serves only local callers.
        bool context = entry.remote ? !caller.local && *entry.remote < max_access_patterns
                && (caller.remote_matches >> *entry.remote & 1)
                                    : caller.local;
        if (!context)
            continue;
        bool labels = false;
        for (auto const& glob : entry.webviews)
            labels = labels || glob_match(glob, caller.webview);
        for (auto const& glob : entry.windows)
            labels = labels || glob_match(glob, caller.window);
        if (labels)
            admission.which |= std::uint64_t(1) << i;
    }
    if (admission.which == 0)
        return std::nullopt;
    return admission;
}

}
