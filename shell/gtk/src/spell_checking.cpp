#include "spell_checking.h"

#include <algorithm>

#include <enchant.h>
#include <glib.h>

#include <shell/diagnostics.h>

namespace shell {

// "de_CH.UTF-8@euro" names the dictionary tag "de_CH". GLib ends every list
// with "C"; only a locale that is C itself (its texts are English) asks for
// English.
static std::string_view tag_of(std::string_view name, bool first)
{
    auto tag = name.substr(0, name.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX")
        return first ? "en" : "";
    return tag;
}

static std::string_view language_of(std::string_view tag) { return tag.substr(0, tag.find('_')); }

std::vector<std::string> spell_checking_languages(
    std::span<std::string_view const> language_names, std::span<std::string const> installed)
{
    std::vector<std::string> chosen;
    auto take = [&](std::string const& tag) {
        if (std::ranges::find(chosen, tag) == chosen.end())
            chosen.push_back(tag);
    };
    for (auto name : language_names) {
        auto tag = tag_of(name, name == language_names.front());
        if (tag.empty())
            continue;
        if (auto exact = std::ranges::find(installed, tag); exact != installed.end()) {
            take(*exact);
            continue;
        }
        if (tag.find('_') != std::string_view::npos)
            continue;
        // A bare language falls back on another country's dictionary, when
        // none of that language is in use yet.
        auto of_language = [&](std::string const& dictionary) { return language_of(dictionary) == tag; };
        if (std::ranges::any_of(chosen, of_language))
            continue;
        if (auto same_language = std::ranges::find_if(installed, of_language); same_language != installed.end())
            take(*same_language);
    }
    return chosen;
}

std::vector<std::string> installed_dictionaries()
{
    std::vector<std::string> tags;
    auto* broker = enchant_broker_init();
    if (!broker)
        return tags;
    enchant_broker_list_dicts(
        broker,
        [](char const* tag, char const*, char const*, char const*, void* data) {
            auto& tags = *static_cast<std::vector<std::string>*>(data);
            if (std::ranges::find(tags, tag) == tags.end())
                tags.emplace_back(tag);
        },
        &tags);
    enchant_broker_free(broker);
    return tags;
}

// Enchant keeps the user's own words in its configuration folder,
// ENCHANT_CONFIG_DIR or else ~/.config/enchant, which it creates. It reads the
// variable when it opens a dictionary, so the variable is set only while the
// checker opens its dictionaries, and programs the application starts later
// do not inherit it.
class PersonalWordsFolder {
public:
    explicit PersonalWordsFolder(std::filesystem::path const& folder)
        : set_(!g_getenv(variable))
    {
        if (set_)
            g_setenv(variable, folder.c_str(), TRUE);
    }
    ~PersonalWordsFolder()
    {
        if (set_)
            g_unsetenv(variable);
    }
    PersonalWordsFolder(PersonalWordsFolder const&) = delete;
    PersonalWordsFolder& operator=(PersonalWordsFolder const&) = delete;

private:
    static constexpr char variable[] = "ENCHANT_CONFIG_DIR";
    bool set_;
};

void enable_spell_checking(WebKitWebContext* context, std::filesystem::path const& personal_folder)
{
    PersonalWordsFolder personal_words(personal_folder);
    std::vector<std::string_view> names;
    for (auto const* const* name = g_get_language_names(); *name; ++name)
        names.emplace_back(*name);
    auto dictionaries = installed_dictionaries();
    auto languages = spell_checking_languages(names, dictionaries);
    if (languages.empty()) {
        std::vector<std::string_view> wanted;
        for (auto name : names) {
            auto tag = tag_of(name, name == names.front());
            if (!tag.empty() && std::ranges::find(wanted, tag) == wanted.end())
                wanted.push_back(tag);
        }
        std::string list;
        for (auto tag : wanted)
            list += (list.empty() ? "" : ", ") + std::string(tag);
        write_diagnostic_line("[shell] spell checking is off: no dictionary for ", list,
            "; install one (a hunspell-* package, such as hunspell-en-us) to turn it on");
        return;
    }
    std::vector<char const*> tags;
    for (auto const& language : languages)
        tags.push_back(language.c_str());
    tags.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, tags.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}
