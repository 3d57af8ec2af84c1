// url-inspect: reads JSON lines {"input": "...", "base": "..."} on standard input
// and prints, per line, the parsed URL's getters or {"failure": "<description>"}.
// With --pattern <constructor string>, prints per line the URL pattern's match
// result instead: each component's input and groups, {"match": null} when the
// URL does not match, or {"failure": ...}.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <weburl/url.h>
#include <weburl/url_pattern.h>

namespace {

// Expects main() to have checked that "input" is present and a string. The base goes to exec() as
// text and is parsed there.
nlohmann::ordered_json pattern_match(weburl::UrlPattern const& pattern, nlohmann::json const& request)
{
    std::optional<std::string> base;
    // A "base" of another type is treated as absent. The contains() test must come first, because
    // operator[] on a const object requires the key to exist.
    if (request.contains("base") && request["base"].is_string())
        base = request["base"].get<std::string>();
    auto result = pattern.exec(request["input"].get<std::string>(), base);
    if (!result)
        return { { "failure", result.error().message } };
    // Also the result for an input or base that does not parse as a URL, as exec() reports both as
    // no match.
    if (!*result)
        return { { "match", nullptr } };
    nlohmann::ordered_json output;
    auto add = [&](char const* name, weburl::ComponentResult const& component) {
        nlohmann::ordered_json groups = nlohmann::ordered_json::object();
        for (auto const& [group, value] : component.groups)
            groups[group] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
        output[name] = { { "input", component.input }, { "groups", groups } };
    };
    // The output keeps insertion order, so these calls set the order of the keys.
    add("protocol", (*result)->protocol);
    add("username", (*result)->username);
    add("password", (*result)->password);
    add("hostname", (*result)->hostname);
    add("port", (*result)->port);
    add("pathname", (*result)->pathname);
    add("search", (*result)->search);
    add("hash", (*result)->hash);
    return output;
}

}

int main(int argc, char** argv)
{
    std::optional<weburl::UrlPattern> pattern;
    // The option is accepted only with exactly one value after it; any other argument leads to the
    // usage message.
    if (argc == 3 && std::string(argv[1]) == "--pattern") {
        auto created = weburl::UrlPattern::create(std::string(argv[2]));
        // The pattern is compiled before any input is read, so a bad one ends the program with
        // status 2 and nothing on standard output.
        if (!created) {
            std::cerr << "url-inspect: invalid pattern: " << created.error().message << '\n';
            return 2;
        }
        pattern = std::move(*created);
    } else if (argc != 1) {
        std::cerr << "usage: url-inspect [--pattern <URL pattern>] < JSON lines\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        // Empty lines produce no output, so output lines match the non-empty input lines one to
        // one.
        if (line.empty())
            continue;
        // With exceptions turned off, malformed JSON yields a discarded value, which the next test
        // catches.
        auto request = nlohmann::json::parse(line, nullptr, false);
        // The order matters: the type of "input" is looked up only once the value is known to be
        // an object that has the key. A bad line is reported and the loop goes on.
        if (request.is_discarded() || !request.is_object() || !request.contains("input") || !request["input"].is_string()) {
            std::cout << nlohmann::json { { "failure", "input line is not an object with a text \"input\"" } }.dump() << '\n';
            continue;
        }
        // In pattern mode the match result takes the place of the getters.
        if (pattern) {
            // An indent of -1 keeps each result on a single line. The replace handler writes
            // U+FFFD for invalid UTF-8, where the default would throw and end the run.
            std::cout << pattern_match(*pattern, request).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << '\n';
            continue;
        }
        auto input = request["input"].get<std::string>();
        // Declared first because the two calls below differ in whether a base is passed. One of
        // them always assigns it.
        std::expected<weburl::Url, weburl::ParseError> url;
        if (request.contains("base") && request["base"].is_string())
            url = weburl::parse(input, request["base"].get<std::string>());
        else
            url = weburl::parse(input);
        nlohmann::ordered_json output;
        if (!url) {
            // A URL that fails to parse is a normal result and does not change the exit status.
            output["failure"] = url.error().description;
        } else {
            // An ordered object, so the keys are printed in this order.
            output = {
                { "href", url->href() },
                { "origin", url->origin_text() },
                { "protocol", url->protocol() },
                { "username", url->username },
                { "password", url->password },
                { "host", url->host_and_port() },
                { "hostname", url->hostname() },
                { "port", url->port_text() },
                { "pathname", url->pathname() },
                { "search", url->search() },
                { "hash", url->hash() },
            };
        }
        std::cout << output.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
}
