// A tokenizer just large enough to find script elements: tags, quoted attribute
// values and comments, as https://html.spec.whatwg.org/multipage/parsing.html
// reads them; a script's content runs to the first "</script" in any case.
#include "inline_scripts.h"

#include <ascii/ascii.h>

namespace context_gen {

namespace {

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from)
{
    // The bound keeps the whole needle inside the text, so a needle longer than what remains gives
    // npos.
    for (auto at = from; at + needle.size() <= text.size(); ++at)
        if (ascii::starts_with_ignoring_case(text.substr(at), needle))
            return at;
    return std::string_view::npos;
}

struct OpeningTag {
    std::size_t end;  // just past the ">"
    bool has_src;
};

// Reads the attributes of a tag whose name ends at `at`, up to its ">".
OpeningTag read_attributes(std::string_view html, std::size_t at)
{
    bool has_src = false;
    // Each pass consumes at least one character, a name or an "=", so malformed markup cannot
    // stall the loop.
    while (at < html.size()) {
        while (at < html.size() && (ascii::is_whitespace(html[at]) || html[at] == '/'))
            ++at;
        if (at >= html.size())
            break;
        if (html[at] == '>')
            return { at + 1, has_src };
        auto name_start = at;
        while (at < html.size() && !ascii::is_whitespace(html[at]) && html[at] != '/' && html[at] != '>'
            && html[at] != '=')
            ++at;
        auto name = html.substr(name_start, at - name_start);
        // The length check turns the prefix test into equality, so "srcset" does not count. A bare
        // "src" without a value does.
        if (name.size() == 3 && ascii::starts_with_ignoring_case(name, "src"))
            has_src = true;
        while (at < html.size() && ascii::is_whitespace(html[at]))
            ++at;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && ascii::is_whitespace(html[at]))
                ++at;
            // A quoted value is skipped as a unit, so the ">" in data-x="a>b" does not end the
            // tag. Without a closing quote the rest of the page belongs to the value.
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                auto close = html.find(html[at], at + 1);
                at = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                // A "/" is part of an unquoted value, as in src=/app.js, so only whitespace or ">"
                // ends it.
                while (at < html.size() && !ascii::is_whitespace(html[at]) && html[at] != '>')
                    ++at;
            }
        }
    }
    // The tag was never closed; the end equals the page's length, which leaves the caller an empty
    // content range.
    return { html.size(), has_src };
}

}

// The returned views point into the given page, so its text must outlive them and stay unchanged.
std::vector<std::string_view> inline_scripts(std::string_view html)
{
    std::vector<std::string_view> scripts;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        auto rest = html.substr(at);
        if (rest.starts_with("<!--")) {
            auto close = html.find("-->", at + 4);
            at = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        constexpr std::string_view script_tag = "<script";
        // The name has to end right after "<script", so "<scripted>" is passed over. The size test
        // comes first because the character after the name is then indexed.
        if (!ascii::starts_with_ignoring_case(rest, script_tag) || rest.size() == script_tag.size()
            || !(ascii::is_whitespace(rest[script_tag.size()]) || rest[script_tag.size()] == '>'
                || rest[script_tag.size()] == '/')) {
            ++at;
            continue;
        }
        auto tag = read_attributes(html, at + script_tag.size());
        auto close = find_ignoring_case(html, "</script", tag.end);
        // An unclosed script runs to the end of the page.
        auto content_end = close == std::string_view::npos ? html.size() : close;
        if (!tag.has_src)
            scripts.push_back(html.substr(tag.end, content_end - tag.end));
        // Scanning resumes at the closing tag, so a "<!--" or "<script" inside a script is not
        // taken for markup. For "<script>a</script>" the tag ends at 8, the closing tag starts at
        // 9, the content is "a", and the scan goes on from 9.
        at = content_end;
    }
    return scripts;
}

}
