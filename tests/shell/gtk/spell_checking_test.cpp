// Which dictionaries spell checking uses, from the locale's languages.
#include <gtest/gtest.h>

#include <algorithm>

#include "spell_checking.h"

namespace {

TEST(SpellChecking, TheLocalesLanguagesThatADictionaryCovers)
{
    using Names = std::vector<std::string_view>;
    using Tags = std::vector<std::string>;
    struct Case {
        Names names;
        Tags installed;
        Tags chosen;
    };
    Tags const english { "en_US" };
    Case const cases[] = {
        { { "en_US.UTF-8", "en_US", "en.UTF-8", "en", "C" }, english, { "en_US" } },
        // Another country's dictionary serves the bare language.
        { { "en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C" }, english, { "en_US" } },
        { { "en_GB", "en", "C" }, { "en_US", "en_GB" }, { "en_GB" } },
        // No French dictionary: nothing, not English through GLib's closing "C".
        { { "fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr", "C" }, english, {} },
        // The C locale's texts are English.
        { { "C" }, english, { "en_US" } },
        { { "POSIX" }, english, { "en_US" } },
        { { "C.UTF-8", "C" }, english, { "en_US" } },
        // Several languages, in the locale's order, each once.
        { { "de_CH", "de", "en_US", "en", "C" }, { "en_US", "de_DE", "de_AT" }, { "de_DE", "en_US" } },
        { { "pt_BR@variant", "pt", "C" }, { "pt_PT", "pt_BR" }, { "pt_BR" } },
        { {}, english, {} },
        { { "en_US" }, {}, {} },
        { { "", ".UTF-8", "@euro" }, english, {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::spell_checking_languages(c.names, c.installed), c.chosen) << testing::PrintToString(c.names);
}

// The package recommends the English dictionary, and the tests install it.
TEST(SpellChecking, EnchantFindsTheInstalledEnglishDictionary)
{
    auto installed = shell::installed_dictionaries();
    EXPECT_NE(std::ranges::find(installed, "en_US"), installed.end()) << testing::PrintToString(installed);
}

}
