#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <base_url.h>
#include <service.h>
#include <weburl/utf8.h>

namespace {

// Restores TANDREL_BASE_URL after each test.
class BaseUrl : public testing::Test {
protected:
    void SetUp() override
    {
        if (char const* value = std::getenv("TANDREL_BASE_URL"))
            saved_ = value;
    }
    void TearDown() override
    {
        if (saved_)
            setenv("TANDREL_BASE_URL", saved_->c_str(), 1);
        else
            unsetenv("TANDREL_BASE_URL");
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(BaseUrl, UnsetGivesTheServiceOrigin)
{
    unsetenv("TANDREL_BASE_URL");
    EXPECT_EQ(desktop::base_url(), "https://" + std::string(desktop::service_domain));
    EXPECT_EQ(desktop::base_url(), desktop::default_base_url);
}

TEST_F(BaseUrl, TakesTheVariableExactly)
{
    for (char const* value : { "http://127.0.0.1:8080", "http://127.0.0.1:8080/", " http://x.test ", "", "not a url",
             "http://x.test/'\\", "https://caf\u00e9.test" }) {
        setenv("TANDREL_BASE_URL", value, 1);
        EXPECT_EQ(desktop::base_url(), value);
    }
}

TEST_F(BaseUrl, ReadsTheEnvironmentOnEveryCall)
{
    setenv("TANDREL_BASE_URL", "http://first.test", 1);
    EXPECT_EQ(desktop::base_url(), "http://first.test");
    setenv("TANDREL_BASE_URL", "http://second.test", 1);
    EXPECT_EQ(desktop::base_url(), "http://second.test");
    unsetenv("TANDREL_BASE_URL");
    EXPECT_EQ(desktop::base_url(), desktop::default_base_url);
}

TEST_F(BaseUrl, IgnoresAValueThatIsNotUtf8)
{
    for (char const* value : { "http://x.test/\xff", "http://caf\xe9.test", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82" }) {
        setenv("TANDREL_BASE_URL", value, 1);
        EXPECT_EQ(desktop::base_url(), desktop::default_base_url);
    }
}

struct Utf8Case {
    std::string_view text;
    bool valid;
};

Utf8Case const utf8_cases[] = {
    { "", true },
    { "ascii", true },
    { "\u00e9\u20ac\U0001F600", true },
    { "\xf4\x8f\xbf\xbf", true },  // U+10FFFF
    { "\xc2", false },              // truncated
    { "\xc1\xbf", false },          // overlong
    { "\xe0\x9f\xbf", false },      // overlong
    { "\xf0\x8f\xbf\xbf", false },  // overlong
    { "\xed\xbf\xbf", false },      // surrogate
    { "\xf4\x90\x80\x80", false },  // above U+10FFFF
    { "\xf5\x80\x80\x80", false },
    { "\x80", false },  // a continuation byte alone
    { "a\xe2\x82z", false },
};

TEST(Utf8, RejectsIllFormedSequences)
{
    for (auto const& c : utf8_cases)
        EXPECT_EQ(weburl::is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}
