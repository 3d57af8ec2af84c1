// The version a package's signature names, against the version offered. The
// trusted comment comes with the package from the server.

#include <updater/signed_version.h>

#include <optional>

#include <gtest/gtest.h>

namespace updater::testing {
namespace {

// Runs check_signed_version on one comment after another, with 1.2.3 as the offered version
// throughout, and compares the exact error text. The version has to match as text, so 1.2.3+7 and
// v1.2.3 are refused, and a second version token is refused even when it repeats the first.
TEST(SignedVersionTest, OnlyExactlyTheOfferedVersionOncePasses)
{
    struct Case {
        char const* name;
        std::string_view comment;
        std::optional<std::string_view> error;  // none: accepted
    };
    // Expected wherever no token begins with exactly "version:", in lower case.
    std::string_view const none = "the package's signature names no version, so it cannot be the offered version 1.2.3";
    // Tokens are separated by runs of spaces and tabs only. A vertical tab does not separate, so
    // "file:a\vversion:1.2.3" is a single token that starts with file: and names no version. An
    // empty "version:" does count as naming one, which leaves nothing between "version " and the
    // comma in its message.
    Case const cases[] = {
        { "as the release step writes it", "timestamp:1714560000 file:t.tar.gz version:1.2.3", std::nullopt },
        { "first, tab-separated", "version:1.2.3\tfile:t.tar.gz", std::nullopt },
        { "alone", "version:1.2.3", std::nullopt },
        { "runs of white space", "  a:b \t version:1.2.3  ", std::nullopt },
        { "an older release", "timestamp:1 version:1.2.2",
            "the package's signature names version 1.2.2, not the offered version 1.2.3" },
        { "a newer release", "version:1.2.4",
            "the package's signature names version 1.2.4, not the offered version 1.2.3" },
        { "a prefix of the version", "version:1.2",
            "the package's signature names version 1.2, not the offered version 1.2.3" },
        { "the version and more", "version:1.2.3.1",
            "the package's signature names version 1.2.3.1, not the offered version 1.2.3" },
        { "build metadata added", "version:1.2.3+7",
            "the package's signature names version 1.2.3+7, not the offered version 1.2.3" },
        { "a leading v", "version:v1.2.3",
            "the package's signature names version v1.2.3, not the offered version 1.2.3" },
        { "an empty version", "version:", "the package's signature names version , not the offered version 1.2.3" },
        { "two versions", "version:1.2.3 version:1.0.0", "the package's signature names more than one version" },
        { "the same version twice", "version:1.2.3 version:1.2.3",
            "the package's signature names more than one version" },
        { "no version", "timestamp:1714560000 file:tandrel-desktop-1.2.3-linux-x86_64.tar.gz", none },
        { "the old comment", "tandrel-desktop 1.2.3 linux-x86_64", none },
        { "empty", "", none },
        { "another key's name", "xversion:1.2.3", none },
        { "upper case", "VERSION:1.2.3", none },
        { "joined to another token", "file:a,version:1.2.3", none },
        { "other white space does not separate", "file:a\vversion:1.2.3", none },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto result = check_signed_version(test.comment, "1.2.3");
        if (!test.error) {
            EXPECT_TRUE(result) << result.error().text;
            continue;
        }
        // error() may be read only when there is no value, so a comment accepted by mistake ends
        // the whole test here and the later cases do not run.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, *test.error);
    }
}

}
}
