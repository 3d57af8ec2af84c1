// Completing the configured policy for a local HTML page.
#include <charconv>
#include <limits>

#include <gtest/gtest.h>

#include <shell/local_scheme/local_scheme.h>

#include "counting_nonces.h"

using namespace shell;

namespace {

// Checks how nonces, hashes and extra sources are merged into a Content-Security-Policy, and how
// the page changes along with it. Each CompletionCase goes through complete_csp, which replaces
// the tokens in the page it is given and returns a policy naming the same nonces. Nonces counted
// from 100 make both results predictable, so they can be written out in full. Separate tests cover
// add_csp_sources and the real random_nonce.
std::string const script_token(script_nonce_token);
std::string const style_token(style_nonce_token);

// The single quotes are part of the source, because the text goes into the policy as it stands.
CspHash const script_hash { CspHashKind::Script, "'sha256-c2NyaXB0'" };
CspHash const second_script_hash { CspHashKind::Script, "'sha256-c2Vjb25k'" };
CspHash const style_hash { CspHashKind::Style, "'sha256-c3R5bGU='" };

// The order of `hashes` matters: within a directive they appear in the policy in this order.
struct CompletionCase {
    char const* name;
    std::string csp;
    std::string html;
    std::vector<CspHash> hashes;
    std::string expected_csp;
    std::string expected_html;
};

class PolicyCompletion : public testing::TestWithParam<CompletionCase> { };

TEST_P(PolicyCompletion, AddsNoncesAndHashes)
{
    auto const& c = GetParam();
    // The parameter is const and complete_csp rewrites the page in place, so it works on a copy.
    auto html = c.html;
    EXPECT_EQ(complete_csp(c.csp, html, c.hashes, counting_nonces(100)), c.expected_csp);
    EXPECT_EQ(html, c.expected_html);
}

// Nonces are drawn for script tokens first and style tokens second, whatever their order in the
// page. In script_nonces_come_before_script_hashes_and_are_made_first the style tag stands first,
// yet the script gets 100 and the style 101. An added directive, or one that gains a source, also
// gets 'self' unless it is there already.
INSTANTIATE_TEST_SUITE_P(Cases, PolicyCompletion,
    testing::Values(CompletionCase { "nothing_to_add_rewrites_without_trailing_semicolon",
                        "default-src 'self'; img-src data:;", "<p>", {}, "default-src 'self'; img-src data:", "<p>" },
        CompletionCase { "white_space_around_directives_is_trimmed", "  default-src 'self' ;img-src data:  ", "", {},
            "default-src 'self'; img-src data:", "" },
        CompletionCase { "script_hash_after_configured_sources_self_not_repeated",
            "script-src 'self' 'unsafe-inline' https://a.example; style-src 'self'", "", { script_hash },
            "script-src 'self' 'unsafe-inline' https://a.example 'sha256-c2NyaXB0'; style-src 'self'", "" },
        CompletionCase { "self_added_when_the_directive_lacks_it", "script-src https://a.example", "", { script_hash },
            "script-src https://a.example 'self' 'sha256-c2NyaXB0'", "" },
        CompletionCase { "missing_directive_is_created", "default-src 'self'", "", { script_hash },
            "default-src 'self'; script-src 'self' 'sha256-c2NyaXB0'", "" },
        CompletionCase { "hashes_keep_table_order_and_kind", "script-src 'self'; style-src 'self'", "",
            { second_script_hash, style_hash, script_hash },
            "script-src 'self' 'sha256-c2Vjb25k' 'sha256-c2NyaXB0'; style-src 'self' 'sha256-c3R5bGU='", "" },
        CompletionCase { "style_token_each_occurrence_gets_its_own_nonce", "style-src 'self' 'unsafe-inline'",
            "<style nonce=\"" + style_token + "\"></style><p style nonce=\"" + style_token + "\">", {},
            "style-src 'self' 'unsafe-inline' 'nonce-100' 'nonce-101'",
            "<style nonce=\"100\"></style><p style nonce=\"101\">" },
        CompletionCase { "script_nonces_come_before_script_hashes_and_are_made_first",
            "script-src 'self'; style-src 'self'",
            "<style nonce=\"" + style_token + "\"><script nonce=\"" + script_token + "\">", { script_hash },
            "script-src 'self' 'nonce-100' 'sha256-c2NyaXB0'; style-src 'self' 'nonce-101'",
            "<style nonce=\"101\"><script nonce=\"100\">" },
        CompletionCase { "adjacent_tokens_are_replaced_left_to_right", "", style_token + style_token, {},
            "style-src 'self' 'nonce-100' 'nonce-101'", "100101" },
        CompletionCase { "only_hashes_of_the_other_kind_leave_the_directive_alone", "script-src https://a.example", "",
            { style_hash }, "script-src https://a.example; style-src 'self' 'sha256-c3R5bGU='", "" }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(PolicyCompletion, NonceSourceIsNotAskedWithoutTokens)
{
    // The script carries no token, so the hash is added to the policy but no nonce is needed.
    std::string html = "<script>1</script>";
    int calls = 0;
    complete_csp("script-src 'self'", html, { script_hash }, [&] {
        ++calls;
        return std::string("x");
    });
    EXPECT_EQ(calls, 0);
}

TEST(ExtraSources, AddedOnlyWhenAbsent)
{
    std::string csp = "default-src 'self'; connect-src 'self' https://tandrel.app;";
    // Nothing is added here, yet the policy is written anew and loses its final semicolon.
    EXPECT_EQ(add_csp_sources(csp, { { "connect-src", "https://tandrel.app" } }),
        "default-src 'self'; connect-src 'self' https://tandrel.app");
    // The same source is given twice and must appear once, so each addition is checked against
    // those made before it.
    EXPECT_EQ(add_csp_sources(
                  csp, { { "connect-src", "http://127.0.0.1:8080" }, { "connect-src", "http://127.0.0.1:8080" } }),
        "default-src 'self'; connect-src 'self' https://tandrel.app http://127.0.0.1:8080");
    // A directive created this way holds just the given source; 'self' is not added as
    // complete_csp would.
    EXPECT_EQ(add_csp_sources(csp, { { "frame-src", "https://x.example" } }),
        "default-src 'self'; connect-src 'self' https://tandrel.app; frame-src https://x.example");
}

TEST(RandomNonce, IsAnUnsignedDecimalWithoutLeadingZeros)
{
    for (int i = 0; i < 32; ++i) {
        auto nonce = random_nonce();
        ASSERT_FALSE(nonce.empty());
        // Zero itself is the one value that may begin with the digit 0.
        EXPECT_TRUE(nonce == "0" || nonce.front() != '0') << nonce;
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(nonce.data(), nonce.data() + nonce.size(), value);
        EXPECT_EQ(error, std::errc {}) << nonce;
        // from_chars stops at the first character that is no digit, so only reaching the end
        // proves the whole nonce is a number. A value too large for 64 bits would already have set
        // `error`.
        EXPECT_EQ(end, nonce.data() + nonce.size()) << nonce;
    }
    // Sixty-four random bits: two equal draws would mean the source is not random.
    EXPECT_NE(random_nonce(), random_nonce());
}

}
