// URL parser fuzzer. Besides not crashing, a URL must survive the round trip:
// parsing its serialisation gives the same URL again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <base/result.h>
#include <weburl/url.h>

namespace {

void check_round_trip(weburl::Url const& url, std::string_view input)
{
    auto href = url.href();
    auto again = weburl::parse(href);
    if (!again) {
        std::fprintf(stderr, "input %s gave %s, which fails to parse: %s\n", std::string(input).c_str(), href.c_str(),
            again.error().description.c_str());
        std::abort();
    }
    if (again->href() != href) {
        std::fprintf(stderr, "input %s gave %s, which parses to %s\n", std::string(input).c_str(), href.c_str(),
            again->href().c_str());
        std::abort();
    }
    // The getters and the origin must also be stable.
    if (again->origin_text() != url.origin_text() || again->pathname() != url.pathname()
        || again->search() != url.search() || again->host_and_port() != url.host_and_port()) {
        std::fprintf(
            stderr, "input %s: getters differ after the round trip of %s\n", std::string(input).c_str(), href.c_str());
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);

    auto url = weburl::parse(input);
    if (url)
        check_round_trip(*url, input);

    static weburl::Url const bases[] = {
        *weburl::parse("https://user:pass@a.example:8080/b/c?d#e"),
        *weburl::parse("file:///C:/x/y"),
        *weburl::parse("tandrel://open/p/q"),
        *weburl::parse("data:text/plain,x"),
        *weburl::parse("web+x:/p/q"),
    };
    for (auto const& base : bases) {
        auto relative = weburl::parse(input, &base);
        if (relative)
            check_round_trip(*relative, input);
    }

    // The input as a base, and as the value of a setter.
    if (url) {
        if (auto relative = weburl::parse("../x?y#z", &*url))
            check_round_trip(*relative, input);
        for (auto state : { weburl::ParserState::scheme_start, weburl::ParserState::host, weburl::ParserState::hostname,
                 weburl::ParserState::port, weburl::ParserState::path_start, weburl::ParserState::query }) {
            auto copy = *weburl::parse("https://a.example/b?c");
            if (state == weburl::ParserState::path_start)
                copy.path.clear();
            if (state == weburl::ParserState::query)
                copy.query = "";
            base::ignore_failure(weburl::parse_with_state_override(input, copy, state), "any input may be refused");
        }
    }
    return 0;
}
