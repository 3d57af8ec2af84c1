/*
 * Checks how semantic versions are parsed, written and ordered, and how RFC 3339 date-times are
 * parsed. Two tables feed the first version tests: an accepted text has to come back from text()
 * unchanged, and a refused one has to give no value. The tests that expect a version to parse go
 * through version(), which records a failure and lets the test carry on. The date-time tests call
 * parse_rfc3339 directly and share nothing with the others.
 */
#include <updater/semver.h>

#include <gtest/gtest.h>

#include <updater/rfc3339.h>

namespace updater {
namespace {

// Texts that the semantic-versioning 2.0.0 grammar accepts, written canonically, and refuses.
constexpr char const* valid_semantic_versions[] = {
    "0.0.0",
    "1.0.0",
    "1.2.3",
    "10.20.30",
    "1.0.0-alpha",
    "1.0.0-alpha.1",
    "1.0.0-0.3.7",
    "1.0.0-x.7.z.92",
    "1.0.0-x-y.7z.92",
    "1.0.0-alpha-a.b-c",
    "1.0.0+20130313144700",
    "1.0.0+build.5",
    "1.0.0+001",
    "1.0.0-beta+exp.sha.5114f85",
    "1.0.0-rc.1+sha.0a1b",
    "18446744073709551615.0.0",
};

// The last entry is 2^64, one more than the 18446744073709551615 accepted above, so the pair pins
// the largest core number to what 64 unsigned bits hold. A leading zero is refused in a
// pre-release number (-01) but accepted in build metadata (+001).
constexpr char const* invalid_semantic_versions[] = {
    "",
    "1",
    "1.2",
    "1..0",
    "1.2.3.4",
    "v1.2.3",
    " 1.2.3",
    "1.2.3 ",
    "-1.2.3",
    "1.2.x",
    "01.2.3",
    "1.02.3",
    "1.2.03",
    "1.2.3-",
    "1.2.3+",
    "1.2.3-01",
    "1.2.3-a..b",
    "1.2.3+a..b",
    "1.2.3-a_b",
    "1.2.3-+x",
    "1.2.3+é",
    "18446744073709551616.0.0",
};

SemanticVersion version(std::string_view text)
{
    // The message after EXPECT_TRUE is evaluated only when the check fails, so error() is not
    // called on a parsed version. A failed parse then yields a default SemanticVersion instead of
    // ending the test.
    auto parsed = parse_semantic_version(text);
    EXPECT_TRUE(parsed) << text << ": " << parsed.error().message;
    return parsed.value_or(SemanticVersion {});
}

TEST(SemanticVersion, ParsesAndWritesCanonicalText)
{
    for (auto const* text : valid_semantic_versions)
        EXPECT_EQ(version(text).text(), text);
    auto parsed = version("1.2.3-rc.1+build.5");
    EXPECT_EQ(parsed.major, 1u);
    EXPECT_EQ(parsed.minor, 2u);
    EXPECT_EQ(parsed.patch, 3u);
    // Identifiers are split at the dots and kept as text, numeric ones included.
    EXPECT_EQ(parsed.pre_release, (std::vector<std::string> { "rc", "1" }));
    EXPECT_EQ(parsed.build, (std::vector<std::string> { "build", "5" }));
}

TEST(SemanticVersion, RejectsWhatTheGrammarDoesNot)
{
    for (auto const* text : invalid_semantic_versions) {
        auto parsed = parse_semantic_version(text);
        EXPECT_FALSE(parsed) << '"' << text << '"';
    }
}

TEST(SemanticVersion, OrdersByCorePreReleaseAndBuildMetadata)
{
    // Each is lower than the next.
    char const* const ascending[] = {
        "0.9.9",
        "1.0.0-0",
        "1.0.0-1",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.0+0",
        "1.0.0+00",
        "1.0.0+1",
        "1.0.0+01",
        "1.0.0+2",
        "1.0.0+10",
        "1.0.0+10.1",
        "1.0.0+A",
        "1.0.0+a",
        "1.0.0+a.0",
        "1.0.1",
        "1.1.0",
        "2.0.0",
        "10.0.0",
    };
    // Only neighbours are compared, in both directions, so a new entry must go exactly at its
    // place. Numeric identifiers compare by value: -2 comes before -10, which text order would
    // reverse. Build metadata counts too, unlike in the standard's precedence, and for equal
    // values the shorter text is lower: +1, +01, +2.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
        EXPECT_LT(version(ascending[i]), version(ascending[i + 1]));
        EXPECT_GT(version(ascending[i + 1]), version(ascending[i]));
    }
    EXPECT_EQ(version("1.0.0-rc.1+5"), version("1.0.0-rc.1+5"));
}

TEST(Rfc3339, AcceptsFullDateTimes)
{
    struct Case {
        char const* text;
        int offset_minutes;
        std::uint32_t nanosecond;
    };
    // An offset of -05:30 is -(5 * 60 + 30) = -330 minutes, and the fraction .5 is scaled to
    // 500'000'000 nanoseconds. Second 60 is accepted as a leap second.
    for (auto const& [text, offset_minutes, nanosecond] : {
             Case { "2024-05-01T12:00:00Z", 0, 0 },
             Case { "2024-05-01t12:00:00z", 0, 0 },
             Case { "2024-05-01 12:00:00+02:00", 120, 0 },
             Case { "2024-02-29T23:59:60.5-05:30", -330, 500'000'000 },
             Case { "2000-02-29T00:00:00.123456789Z", 0, 123'456'789 },
         }) {
        SCOPED_TRACE(text);
        auto parsed = parse_rfc3339(text);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->offset_minutes, offset_minutes);
        EXPECT_EQ(parsed->nanosecond, nanosecond);
    }
}

TEST(Rfc3339, RejectsOtherTexts)
{
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 above has one.
    // Second 61 is just past the leap second accepted above.
    for (auto const* text : { "yesterday", "", "2024-05-01", "2024-05-01T12:00:00", "2024-05-01T12:00Z",
             "2024-5-01T12:00:00Z", "2024-13-01T12:00:00Z", "2023-02-29T12:00:00Z", "1900-02-29T12:00:00Z",
             "2024-04-31T12:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z", "2024-05-01T12:00:61Z",
             "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+24:00", "2024-05-01T12:00:00+0200",
             "2024-05-01T12:00:00Zjunk", "2024-05-01X12:00:00Z" }) {
        EXPECT_FALSE(parse_rfc3339(text)) << text;
    }
}

}
}
