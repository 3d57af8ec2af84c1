/*
 * Feeds hand-written JSON sections to the updater's configuration reader and checks what it keeps
 * and what it refuses. No server or application is involved.
 */
#include <updater/config.h>

#include <gtest/gtest.h>

#include <updater/extension.h>

namespace updater {
namespace {

using Json = nlohmann::json;

TEST(UpdaterConfig, ReadsTheSection)
{
    auto section =
        Json { { "endpoints", { "https://updates.example/a.json", "https://mirror.example/{{target}}/latest.json" } },
            { "pubkey", "a2V5" }, { "windows", { { "installMode", "passive" } } } };
    auto config = read_updater_config(&section);
    ASSERT_TRUE(config) << config.error().text;
    ASSERT_EQ(config->endpoints.size(), 2u);
    EXPECT_EQ(config->endpoints[0].href(), "https://updates.example/a.json");
    // The path keeps its placeholders percent-encoded, as the check expects.
    EXPECT_EQ(config->endpoints[1].href(), "https://mirror.example/%7B%7Btarget%7D%7D/latest.json");
    EXPECT_EQ(config->pubkey, "a2V5");
    // The windows part is kept as plain JSON.
    EXPECT_EQ(config->windows["installMode"], "passive");

    // A missing section is not an error. It reads as a configuration without endpoints, which
    // make_update_checker refuses later.
    auto none = read_updater_config(nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->endpoints.empty());
}

TEST(UpdaterConfig, RejectsEndpointsWithoutHttps)
{
    for (auto const* endpoint :
        { "http://updates.example/latest.json", "file:///tmp/latest.json", "ftp://updates.example/x" }) {
        SCOPED_TRACE(endpoint);
        // The bad endpoint follows a good one, so this also shows that one insecure entry rejects
        // the whole section.
        auto section = Json { { "endpoints", { "https://updates.example/ok.json", endpoint } } };
        auto config = read_updater_config(&section);
        ASSERT_FALSE(config);
        EXPECT_EQ(config.error().text, "The configured updater endpoint must use a secure protocol like `https`.");
    }
}

TEST(UpdaterConfig, RejectsMalformedSections)
{
    // In turn: an array as the section, a string in place of the endpoint list, a number as
    // endpoint, text that is no URL, and a number as the key.
    for (auto const& section : { Json::array(), Json { { "endpoints", "https://updates.example/" } },
             Json { { "endpoints", { 42 } } }, Json { { "endpoints", { "not a url" } } }, Json { { "pubkey", 7 } } }) {
        SCOPED_TRACE(section.dump());
        EXPECT_FALSE(read_updater_config(&section));
    }
}

}
}
