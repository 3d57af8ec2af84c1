// Finding the inline scripts of an HTML page, for the page hash table.
#pragma once

#include <string_view>
#include <vector>

namespace context_gen {

// The exact text between the opening and closing tags of every script element
// without a "src" attribute, in document order. Comments are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html);

}
