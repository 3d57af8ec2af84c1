// URL pattern fuzzer: the input is a constructor string (and, split at the first
// newline, a pathname pattern for an init record). Whatever compiles is matched
// against a few URLs. Nothing may crash, hang or trip a sanitizer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <base/result.h>
#include <weburl/url_pattern.h>

namespace {

constexpr std::array<char const*, 5> urls {
    "https://tandrel.app/",
    "https://www.tandrel.app:8443/a/b?c=d#e",
    "http://user:pass@[::1]/%F0%9F%9A%B2/../x",
    "file:///C:/dir/file.txt",
    "data:text/plain,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!",
};

void exercise(weburl::UrlPattern const& pattern)
{
    for (char const* url : urls) {
        base::ignore_failure(pattern.test(std::string(url)), "a match may fail; only a crash is a finding");
        base::ignore_failure(pattern.exec(std::string(url), std::string("https://base.example/dir/")),
            "a match may fail; only a crash is a finding");
    }
    base::ignore_failure(pattern.exec(weburl::UrlPatternInit { .protocol = "https",
                             .username = {},
                             .password = {},
                             .hostname = "example.com",
                             .port = "443",
                             .pathname = "a/../b",
                             .search = "?q",
                             .hash = "#h",
                             .base_url = {} }),
        "a match may fail; only a crash is a finding");
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    for (bool ignore_case : { false, true }) {
        if (auto pattern = weburl::UrlPattern::create(std::string(input), std::nullopt, { ignore_case }))
            exercise(*pattern);
    }
    if (auto pattern = weburl::UrlPattern::create(std::string(input), std::string("https://example.com/base/")))
        exercise(*pattern);

    auto newline = input.find('\n');
    weburl::UrlPatternInit init;
    init.protocol = std::string(input.substr(0, newline));
    init.pathname = newline == std::string_view::npos ? "" : std::string(input.substr(newline + 1));
    init.hostname = "*.example.com";
    if (auto pattern = weburl::UrlPattern::create(init))
        exercise(*pattern);
    return 0;
}
