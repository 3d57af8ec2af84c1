// A local HTTPS server for tests, with its own certificate authority.
//
// The authority and the server's certificate (for 127.0.0.1 and localhost) are
// made with openssl when the server starts; while the server lives,
// SSL_CERT_FILE points at the authority so that the updater's HTTP client
// trusts the server and nothing else, and no_proxy names 127.0.0.1. Both are
// restored when it goes. The server answers from routes that the test sets and
// logs every request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "../../support/temporary_directory.h"

namespace updater::testing {

// One answer of the server. See https_server.py for the meaning of each member.
struct Route {
    std::optional<int> status = {};  // 200, or 302 with a redirect
    std::string body = {};
    std::map<std::string, std::string> headers = {};
    std::optional<std::string> redirect = {};
    std::optional<std::filesystem::path> body_file = {};
    bool omit_length = false;
    std::optional<std::size_t> truncate = {};
    std::optional<std::size_t> stall = {};
    bool drop = false;
};

struct LoggedRequest {
    std::string method;
    std::string target;                          // path and query
    std::map<std::string, std::string> headers;  // names in lower case
};

class HttpsTestServer {
public:
    enum class Transport { Https, PlainHttp };

    // Starts the server; aborts the test program when it cannot.
    explicit HttpsTestServer(Transport = Transport::Https);
    ~HttpsTestServer();
    HttpsTestServer(HttpsTestServer const&) = delete;
    HttpsTestServer& operator=(HttpsTestServer const&) = delete;

    // Routes are matched by whole target, then by path, then "*".
    void set_route(std::string const& target, Route const&);
    void clear_routes();

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path_and_query = "/") const;
    std::vector<LoggedRequest> requests() const;

    // The certificate authority's PEM file (also in SSL_CERT_FILE while the server lives).
    std::filesystem::path const& ca_file() const { return ca_file_; }
    std::filesystem::path const& directory() const { return directory_.path(); }

private:
    void write_routes() const;

    TemporaryDirectory directory_;
    Transport transport_;
    std::filesystem::path ca_file_;
    nlohmann::json routes_ = nlohmann::json::object();
    std::optional<std::string> previous_cert_file_;
    std::optional<std::string> previous_no_proxy_;
    std::optional<std::string> previous_no_proxy_upper_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (a connection is refused).
std::uint16_t unused_port();

}
