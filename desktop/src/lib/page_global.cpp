/*
 * Assembles the statement in one string, alternating fixed text with the two values, each quoted
 * by append_string_literal so that no character in a value can end its literal early.
 */
#include "page_global.h"

namespace desktop {

namespace {

// https://tc39.es/ecma262/#sec-literals-string-literals
void append_string_literal(std::string& out, std::string_view text)
{
    // Each byte is handled once, so added backslashes are not escaped again: a'b\c becomes
    // 'a\'b\\c'.
    out += '\'';
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR (E2 80 A8/A9) end
            // a line too; they are escaped so the statement stays on one line.
            if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80'
                && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                // Skips the two trailing bytes; the loop's own increment passes the first.
                i += 2;
            } else {
                // Other multi-byte characters pass through byte by byte, E2 82 AC in three rounds.
                out += c;
            }
        }
    }
    out += '\'';
}

}

std::string page_global_script(std::string_view base_url, std::string_view version)
{
    std::string script = "window.__TANDREL__ = { baseUrl: ";
    append_string_literal(script, base_url);
    script += ", version: ";
    append_string_literal(script, version);
    script += " };";
    return script;
}

}
