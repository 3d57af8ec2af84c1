// Hostile input: every string gives a URL or a failure, in linear time and space.
#include <string>

#include <gtest/gtest.h>

#include <weburl/url.h>

namespace {

using namespace std::string_literals;

// Drives weburl::parse with malformed bytes, embedded NULs, megabyte strings and huge runs of dot
// segments, and checks either the exact serialised URL or that parsing fails. The tests share no
// state and build their own inputs. The large-input cases compare only success against a flag,
// then parse the resulting href again to see that it is stable.
TEST(UrlBadInput, IllFormedUtf8BecomesReplacementCharacters)
{
    struct Case {
        std::string input;
        char const* href;  // nullptr: failure
    };
    // An escape such as \xFE takes in following hex digits, so literals are split before letters
    // like "e". ED A0 80 gives three replacement characters because A0 cannot follow ED, while the
    // cut-off F0 9F 98 is one valid prefix and gives one.
    Case const cases[] = {
        { "https://a.example/\xFF/\xC3", "https://a.example/%EF%BF%BD/%EF%BF%BD" },
        { "https://a.example/?\xED\xA0\x80#\x80", "https://a.example/?%EF%BF%BD%EF%BF%BD%EF%BF%BD#%EF%BF%BD" },
        { "https://a.example/\xF0\x9F\x98", "https://a.example/%EF%BF%BD" },
        { "tandrel://op\xFE"
          "en/x",
            "tandrel://op%EF%BF%BDen/x" },
        { "https://a\xFF.example/", nullptr },
        { "https://a%FF.example/", nullptr },
        { "\xC0\xAF"
          "https://a.example/",
            nullptr },
    };
    for (auto const& [input, href] : cases) {
        auto url = weburl::parse(input);
        if (href)
            EXPECT_EQ(url ? url->href() : url.error().description, href);
        else
            EXPECT_FALSE(url) << url->href();
    }
}

TEST(UrlBadInput, EmbeddedNulsAreEncodedOrRefused)
{
    // The s suffix keeps the length, since a plain literal would end at the first NUL. Leading and
    // trailing NULs are trimmed, and inner ones become %00.
    auto url = weburl::parse("\0https://a.example/a\0b?c\0#d\0\0"s);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://a.example/a%00b?c%00#d");
    EXPECT_FALSE(weburl::parse("https://a\0b.example/"s));
    EXPECT_FALSE(weburl::parse("foo://a\0b/"s));
    // Trimming leaves an empty string, which has no scheme and no base to resolve against.
    EXPECT_FALSE(weburl::parse("\0\0\0"s));
}

TEST(UrlBadInput, MegabyteInputs)
{
    std::size_t const megabyte = 1 << 20;
    struct Case {
        char const* name;
        std::string input;
        bool parses;
    };
    Case const cases[] = {
        { "long path", "https://a.example/" + std::string(megabyte, 'a'), true },
        { "long query", "https://a.example/?" + std::string(megabyte, '"'), true },
        { "long host", "https://" + std::string(megabyte, 'a') + "/", true },
        { "long opaque host", "tandrel://" + std::string(megabyte, 'x') + "/", true },
        { "long non-ASCII host",
            "https://" +
                [&] {
                    std::string host;
                    // Adds 2+3+4+1 = 10 bytes a turn, so the host ends on a whole character at
                    // 1048580 bytes, slightly over the megabyte.
                    while (host.size() < megabyte)
                        host += "\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80.";
                    return host;
                }()
                + "/",
            true },
        { "long IPv6 host", "https://[" + std::string(megabyte, ':') + "]/", false },
        { "many at signs", "https://" + std::string(megabyte, '@') + "a/", true },
        { "many colons", "https://a:" + std::string(megabyte, ':') + "@b/", true },
        { "long port", "https://a:" + std::string(megabyte, '1') + "/", false },
        { "many dots", "https://" + std::string(megabyte, '.') + "/", true },
        { "IPv4-like", "https://" + std::string(megabyte, '0') + ".1/", true },
        { "long scheme", std::string(megabyte, 'a') + ":x", true },
        { "no scheme", std::string(megabyte, 'a'), false },
        { "only spaces", std::string(megabyte, ' '), false },
        { "tabs and newlines", "https://a.example/" + std::string(megabyte, '\n') + "b", true },
        { "ill-formed UTF-8", "https://a.example/" + std::string(megabyte, '\xFF'), true },
        { "backslashes", "https:" + std::string(megabyte, '\\') + "a/", true },
    };
    for (auto const& [name, input, parses] : cases) {
        auto url = weburl::parse(input);
        EXPECT_EQ(url.has_value(), parses) << name << ": " << (url ? "parsed" : url.error().description);
        if (url) {
            auto again = weburl::parse(url->href());
            // ASSERT leaves the whole test, so later cases do not run after a failure here.
            ASSERT_TRUE(again) << name;
            EXPECT_EQ(again->href(), url->href()) << name;
        }
    }
}

TEST(UrlBadInput, DeepDotSegments)
{
    std::string climb;
    for (int i = 0; i < 200000; ++i)
        climb += "a/";
    // The base contributes one directory, "x", so 200001 steps reach the root and the other 99999
    // must stay there.
    for (int i = 0; i < 300000; ++i)
        climb += "../";
    auto url = weburl::parse(climb + "end", std::string_view("https://a.example/x/y"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://a.example/end");

    // Each round is a "." and a ".." segment in encoded form; the drive letter must survive them
    // all.
    std::string encoded;
    for (int i = 0; i < 200000; ++i)
        encoded += "%2e/.%2E/";
    url = weburl::parse("file:///C:/" + encoded + "%2e%2e/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "file:///C:/x");
}

}
