// The text of a desktop notification, made fit for the desktop's notification
// server from text that a page chose: well-formed UTF-8 without control
// characters, cut to a length a notification can show, and, for servers that
// read the body as markup, with the body's markup characters escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// The longest title and body a notification shows, in code points, the
// ellipsis that ends a cut text included.
inline constexpr std::size_t notification_title_limit = 120;
inline constexpr std::size_t notification_body_limit = 1000;

// One line: tabs and line breaks become a space, other control characters
// (C0, DEL, C1) are dropped, ill-formed UTF-8 becomes U+FFFD, white space
// around it is trimmed, and a text longer than the limit is cut and ends in
// "…".
std::string notification_title(std::string_view text);

// The same, keeping line breaks: CR LF and CR become LF.
std::string notification_body(std::string_view text);

// Plain text as markup that shows it unchanged: "&", "<" and ">" as entities.
std::string escape_notification_markup(std::string_view plain);

}
