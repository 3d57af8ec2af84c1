// The script that hands the base URL and the version to the start page.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// One JavaScript statement, without line breaks, assigning
// `window.__TANDREL__ = { baseUrl: '...', version: '...' };`. Each text is a
// single-quoted literal in which only backslash, single quote and the line
// terminators are escaped, so the page receives both texts exactly.
std::string page_global_script(std::string_view base_url, std::string_view version);

}
