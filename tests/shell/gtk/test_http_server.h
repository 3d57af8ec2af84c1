// A tiny HTTP/1.1 server on 127.0.0.1 for the GTK tests: one thread, one
// request per connection, answers from a handler.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Holds the request line's first two parts and the headers, but no body. `headers` starts with the
// line break that ends the request line, and header() relies on that to find the first header.
struct HttpRequest {
    std::string method;
    std::string path;
    std::string headers;  // the raw header block, lower-cased names not guaranteed
    // Compares names without regard to case and returns the first match without its leading
    // spaces. A missing header and an empty one both give an empty string.
    std::string header(std::string const& name) const
    {
        auto lower = [](std::string text) {
            for (auto& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        auto block = lower(headers);
        // The line break before and the colon after make the whole name match, so "Cookie" is not
        // found inside "X-Cookie".
        auto at = block.find("\r\n" + lower(name) + ":");
        if (at == std::string::npos)
            return {};
        // Skips the line break (2) and the colon (1): "Cookie" found at 0 has its value from 0 + 6
        // + 3 = 9. Lower-casing keeps the length, so positions in the copy also hold in the
        // original.
        auto start = at + name.size() + 3;
        auto end = headers.find("\r\n", start);
        auto value = headers.substr(start, end - start);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        return value;
    }
};

// Returns the whole response text (status line, headers, blank line, body).
using HttpHandler = std::function<std::string(HttpRequest const&)>;

// The handler runs on the server's own thread, so whatever it captures must outlive the server.
class TestHttpServer {
public:
    explicit TestHttpServer(HttpHandler handler)
        : handler_(std::move(handler))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname then reads back.
        address.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket is already listening, so clients may connect as soon as
        // the constructor returns.
        thread_ = std::thread([this] { serve(); });
    }

    ~TestHttpServer()
    {
        stopping_ = true;
        // On Linux this makes a blocked accept return with an error, which ends serve(); closing
        // the descriptor alone would not wake it.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve()
    {
        while (!stopping_) {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string received;
            char buffer[4096];
            // The headers may arrive in several pieces, so reading goes on until the blank line
            // that ends them.
            while (received.find("\r\n\r\n") == std::string::npos) {
                auto count = read(connection, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                received.append(buffer, static_cast<std::size_t>(count));
            }
            HttpRequest request;
            auto line_end = received.find("\r\n");
            auto first_line = received.substr(0, line_end);
            auto space = first_line.find(' ');
            request.method = first_line.substr(0, space);
            // For "GET /login HTTP/1.1" the spaces are at 3 and 10, so the path is the 10 - 3 - 1
            // = 6 characters from 4.
            request.path = first_line.substr(space + 1, first_line.find(' ', space + 1) - space - 1);
            request.headers = received.substr(line_end == std::string::npos ? 0 : line_end);
            auto response = handler_(request);
            std::size_t sent = 0;
            // write may take only part of the response, so the loop goes on from what was sent.
            while (sent < response.size()) {
                auto count = write(connection, response.data() + sent, response.size() - sent);
                if (count <= 0)
                    break;
                sent += static_cast<std::size_t>(count);
            }
            close(connection);
        }
    }

    HttpHandler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// `extra_headers` must be empty or whole lines that each end in a line break, because the break
// added after it forms the blank line before the body.
inline std::string http_response(std::string const& status, std::string const& extra_headers, std::string const& body,
    std::string const& content_type = "text/html")
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + content_type + "\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}
