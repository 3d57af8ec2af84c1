// Which dictionaries spell checking uses, from the locale's languages.
#include "spell_checking.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <shell/internal/gobject_ptr.h>

#include "../../support/temporary_directory.h"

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

// The words the user teaches the checker stay with the application's data:
// Enchant is pointed at the folder while it opens its dictionaries, and the
// variable is gone again afterwards, so programs started later do not get it.
TEST(SpellChecking, TheUsersOwnWordsStayInTheApplicationsFolder)
{
    ASSERT_EQ(g_getenv("ENCHANT_CONFIG_DIR"), nullptr);
    TemporaryDirectory folder;
    shell::GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
    shell::enable_spell_checking(context.get(), folder.path() / "spelling");
    EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context.get()));
    auto const* const* languages = webkit_web_context_get_spell_checking_languages(context.get());
    ASSERT_TRUE(languages && languages[0]);
    EXPECT_STREQ(languages[0], "en_US");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "spelling"));
    EXPECT_EQ(g_getenv("ENCHANT_CONFIG_DIR"), nullptr);
}

}
