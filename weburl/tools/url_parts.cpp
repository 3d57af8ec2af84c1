// url-parts: reads JSON lines {"input": "...", "base": "..."} (base optional)
// on standard input and prints, per line, one JSON object with the URL API's
// getters, or {"failure": "<description>"}.
//
// With --pattern '<pattern>', each URL object also carries "match": true|false.
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <weburl/url.h>
#include <weburl/url_pattern.h>

namespace {

// pattern stays empty when the option is not given, and then no "match" key is written.
struct Options {
    std::optional<std::string> pattern;
};

// One input line after checking, so later code does not have to look at JSON types again.
struct Request {
    std::string input;
    std::optional<std::string> base;
};

// Returns nothing for an unknown argument or for "--pattern" without a value; main() then prints
// the usage.
std::optional<Options> read_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        // The bound on i + 1 guarantees that a value follows. It is taken as it stands, whatever
        // it looks like, and if the option is repeated the last value wins.
        if (std::strcmp(argv[i], "--pattern") == 0 && i + 1 < argc)
            options.pattern = argv[++i];
        else
            return std::nullopt;
    }
    return options;
}

// Returns nothing when the line is not a JSON object with a string "input".
std::optional<Request> read_request(std::string const& line)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    auto object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object() || !object.contains("input") || !object["input"].is_string())
        return std::nullopt;
    Request request { object["input"].get<std::string>(), std::nullopt };
    // A base that is not a string is ignored without an error.
    if (object.contains("base") && object["base"].is_string())
        request.base = object["base"].get<std::string>();
    return request;
}

// Needs a successfully parsed URL. The ordered object prints its keys in the order written here.
nlohmann::ordered_json describe(weburl::Url const& url)
{
    return {
        { "href", url.href() },
        { "origin", url.origin_text() },
        { "protocol", url.protocol() },
        { "username", url.username },
        { "password", url.password },
        { "host", url.host_and_port() },
        { "hostname", url.hostname() },
        { "port", url.port_text() },
        { "pathname", url.pathname() },
        { "search", url.search() },
        { "hash", url.hash() },
    };
}

// Whether the request matches the --pattern option (a constructor string,
// compiled once); nothing when the pattern does not compile or matching fails.
std::optional<bool> pattern_match(std::string const& pattern_text, Request const& request)
{
    // Initialized on the first call and kept for the rest of the run. Later calls ignore
    // pattern_text, so it must be the same each time. A failed compilation is kept as well, so its
    // message appears only once.
    static auto const pattern = [&] {
        auto created = weburl::UrlPattern::create(pattern_text);
        if (!created)
            std::cerr << "url-parts: invalid pattern: " << created.error().message << '\n';
        return created;
    }();
    if (!pattern)
        return std::nullopt;
    // test() parses the input and base again from their text and does not use the URL that main()
    // has already parsed.
    auto matched = pattern->test(request.input, request.base);
    if (!matched)
        return std::nullopt;
    return *matched;
}

}

int main(int argc, char** argv)
{
    auto options = read_options(argc, argv);
    // Only the form of the arguments is checked here. The pattern itself is compiled when the
    // first valid URL arrives.
    if (!options) {
        std::cerr << "usage: url-parts [--pattern <pattern>] < json-lines\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        auto request = read_request(line);
        // A bad line gets its own failure object, and reading goes on with the next one.
        if (!request) {
            std::cout << nlohmann::json { { "failure", "input line is not an object with a text \"input\"" } }.dump()
                      << '\n';
            continue;
        }
        // Without a base a relative input fails to parse and is reported as a failure below.
        auto url = request->base ? weburl::parse(request->input, *request->base) : weburl::parse(request->input);
        nlohmann::ordered_json output;
        if (!url) {
            output["failure"] = url.error().description;
        } else {
            output = describe(*url);
            // Matching runs only for inputs that parsed, so a failure object never has a "match"
            // key.
            if (options->pattern) {
                // Tests whether there is an answer, not whether it is true: a mismatch writes
                // false, while no answer leaves the key out.
                if (auto match = pattern_match(*options->pattern, *request))
                    output["match"] = *match;
            }
        }
        // One line per object. Invalid UTF-8 is written as U+FFFD, where the default handler would
        // throw.
        std::cout << output.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
}
