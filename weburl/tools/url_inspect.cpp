// url-inspect: reads JSON lines {"input": "...", "base": "..."} on standard input
// and prints, per line, the parsed URL's getters or {"failure": "<description>"}.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <weburl/url.h>

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        auto request = nlohmann::json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object() || !request.contains("input") || !request["input"].is_string()) {
            std::cout << nlohmann::json { { "failure", "input line is not an object with a text \"input\"" } }.dump() << '\n';
            continue;
        }
        auto input = request["input"].get<std::string>();
        std::expected<weburl::Url, weburl::ParseError> url;
        if (request.contains("base") && request["base"].is_string())
            url = weburl::parse(input, request["base"].get<std::string>());
        else
            url = weburl::parse(input);
        nlohmann::ordered_json output;
        if (!url) {
            output["failure"] = url.error().description;
        } else {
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
