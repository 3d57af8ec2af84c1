#include <shell/notification_text.h>

#include <ascii/ascii.h>
#include <shell/control_characters.h>
#include <weburl/utf8.h>

namespace shell {

namespace {

constexpr std::string_view ellipsis = "\u2026";

enum class LineBreaks { AsSpace, Kept };

// Drops control characters from well-formed UTF-8; a tab becomes a space, a
// line break a space or one LF.
std::string without_control_characters(std::string_view text, LineBreaks breaks)
{
    std::string kept;
    kept.reserve(text.size());
    while (!text.empty()) {
        auto size = control_character_size(text);
        if (size == 0) {
            kept += text.front();
            text.remove_prefix(1);
            continue;
        }
        char const control = text.front();
        text.remove_prefix(size);
        if (control == '\t') {
            kept += ' ';
        } else if (control == '\n' || control == '\r') {
            // CR LF is one line break.
            if (control == '\r' && text.starts_with('\n'))
                text.remove_prefix(1);
            kept += breaks == LineBreaks::Kept ? '\n' : ' ';
        }
    }
    return kept;
}

// `text` (well-formed UTF-8) cut to at most `limit` code points, the last of
// them the ellipsis, with the white space before the ellipsis dropped.
std::string cut_to(std::string text, std::size_t limit)
{
    std::size_t code_points = 0;
    std::size_t keep = 0;  // bytes of the first limit - 1 code points
    std::size_t at = 0;
    while (at < text.size()) {
        if (code_points == limit - 1)
            keep = at;
        if (++code_points > limit) {
            text.resize(keep);
            while (!text.empty() && ascii::is_whitespace(text.back()))
                text.pop_back();
            return text += ellipsis;
        }
        at += weburl::well_formed_utf8_length(std::string_view(text).substr(at));
    }
    return text;
}

std::string notification_text(std::string_view text, LineBreaks breaks, std::size_t limit)
{
    auto plain = without_control_characters(weburl::to_valid_utf8(text), breaks);
    return cut_to(std::string(ascii::trim_if(plain, ascii::is_whitespace)), limit);
}

}

std::string notification_title(std::string_view text)
{
    return notification_text(text, LineBreaks::AsSpace, notification_title_limit);
}

std::string notification_body(std::string_view text)
{
    return notification_text(text, LineBreaks::Kept, notification_body_limit);
}

std::string escape_notification_markup(std::string_view plain)
{
    std::string markup;
    markup.reserve(plain.size());
    for (char c : plain) {
        switch (c) {
        case '&':
            markup += "&amp;";
            break;
        case '<':
            markup += "&lt;";
            break;
        case '>':
            markup += "&gt;";
            break;
        default:
            markup += c;
        }
    }
    return markup;
}

}
