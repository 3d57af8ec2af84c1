// Spell checking in text fields, in the languages of the user's locale that
// an installed dictionary covers.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

namespace shell {

// The dictionary tags to check with: for each of the locale's language names
// ("de_CH.UTF-8", "de_CH", "de", in the locale's order of preference, as
// g_get_language_names gives them, always ending in "C"; "C" or "POSIX" first,
// a locale whose texts are English, stands for "en"), the installed
// dictionary of that exact tag ("de_CH"), else, for a bare language ("de"),
// the first installed dictionary of that language ("de_DE"). Each at most once.
std::vector<std::string> spell_checking_languages(
    std::span<std::string_view const> language_names, std::span<std::string const> installed_dictionaries);

// The tags of the dictionaries Enchant finds, in its order.
std::vector<std::string> installed_dictionaries();

// Turns spell checking on in the web context with the locale's languages.
// Without a dictionary for any of them it stays off, with one line that says
// how to add one. The words the user teaches it ("Learn Spelling") are kept in
// `personal_folder`, with the application's other data, unless the user names
// Enchant's folder (ENCHANT_CONFIG_DIR).
void enable_spell_checking(WebKitWebContext*, std::filesystem::path const& personal_folder);

}
