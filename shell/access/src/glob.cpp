// Shell-style glob patterns, matched against a whole window or web view label.
#include <shell/access/access.h>

namespace shell {

namespace {

// Matches one bracket expression at the start of `pattern` against `c`.
// Returns the length of the expression, or 0 when it is not closed (then the
// "[" is an ordinary character).
std::size_t bracket_length(std::string_view pattern, char c, bool& matched)
{
    std::size_t i = 1;
    bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    bool any = false;
    bool first = true;
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        char low = pattern[i];
        if (low == '\\' && i + 1 < pattern.size())
            low = pattern[++i];
        char high = low;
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
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}
