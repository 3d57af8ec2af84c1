/*
 * Runs a Python web server as a child process for the tests and talks to it through files in a
 * directory of its own. The constructor makes certificates, points the environment at them, writes
 * the routes, starts the server and waits for its port file. Route changes rewrite the routes
 * file, and requests() reads back the server's log. The environment belongs to the whole process,
 * so servers that live at the same time must be destroyed in reverse order for the old values to
 * return.
 */
#include "https_test_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace updater::testing {

namespace fs = std::filesystem;

// Aborts the whole process rather than failing one test, so code after a call can rely on the step
// having worked.
[[noreturn]] static void give_up(std::string const& what)
{
    std::fprintf(stderr, "test server: %s\n", what.c_str());
    std::abort();
}

// A certificate authority and a server certificate it signed, for 127.0.0.1 and localhost.
static void make_certificates(fs::path const& dir)
{
    pid_t pid = 0;
    std::string script = TANDREL_TEST_MAKE_CA;
    std::string target = dir.string();
    char* argv[] = { script.data(), target.data(), nullptr };
    int status = 0;
    // The order matters: status is looked at only once waitpid has filled it in. The script has to
    // exit with 0, and the constructor then expects ca.pem, server.pem and server.key in the
    // directory.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid
        || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        give_up("cannot make the test certificates with " + script);
}

// Copies the value, because a later setenv may invalidate the pointer from getenv. An unset
// variable stays distinct from an empty one, so the destructor can restore either.
static std::optional<std::string> environment(char const* name)
{
    if (auto const* value = std::getenv(name))
        return value;
    return std::nullopt;
}

HttpsTestServer::HttpsTestServer(Transport transport)
    : transport_(transport)
{
    auto const& dir = directory_.path();
    make_certificates(dir);
    ca_file_ = dir / "ca.pem";
    // Saved before the first setenv below, or the destructor would restore the test's own values.
    previous_cert_file_ = environment("SSL_CERT_FILE");
    previous_no_proxy_ = environment("no_proxy");
    previous_no_proxy_upper_ = environment("NO_PROXY");
    setenv("SSL_CERT_FILE", ca_file_.c_str(), 1);
    // Whatever proxy the environment names, the local server is reached directly.
    for (auto const& [name, previous] :
        { std::pair("no_proxy", previous_no_proxy_), std::pair("NO_PROXY", previous_no_proxy_upper_) }) {
        auto value = previous.value_or("");
        setenv(name, (value.empty() ? "127.0.0.1,localhost" : value + ",127.0.0.1,localhost").c_str(), 1);
    }
    write_routes();

    auto const port_file = dir / "port";
    std::vector<std::string> arguments { "python3", TANDREL_TEST_HTTPS_SERVER, "--cert", (dir / "server.pem").string(),
        "--key", (dir / "server.key").string(), "--routes", (dir / "routes.json").string(), "--log",
        (dir / "requests.log").string(), "--port-file", port_file.string() };
    if (transport_ == Transport::PlainHttp)
        arguments.push_back("--plain");
    // The pointers are taken only after the last argument is added, since growing the vector may
    // move the strings they point into.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0)
        give_up("cannot start python3");

    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(port_file)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already reaped the child, so its pid must not be signalled or waited for
            // again.
            pid_ = -1;
            give_up("the server ended at start-up");
        }
        if (std::chrono::steady_clock::now() > deadline)
            give_up("the server did not start in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int port = 0;
    std::ifstream(port_file) >> port;
    port_ = static_cast<std::uint16_t>(port);
}

HttpsTestServer::~HttpsTestServer()
{
    // A pid of -1 or 0 would make kill signal many processes instead of one. The wait leaves no
    // zombie and lets the server end before the members are destroyed.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    for (auto const& [name, previous] : { std::pair("SSL_CERT_FILE", previous_cert_file_),
             std::pair("no_proxy", previous_no_proxy_), std::pair("NO_PROXY", previous_no_proxy_upper_) }) {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
}

void HttpsTestServer::set_route(std::string const& target, Route const& route)
{
    // Body and headers are always written; the optional settings below get a key only when they
    // are set. An entry for the same target is replaced as a whole.
    nlohmann::json entry = { { "body", route.body }, { "headers", route.headers } };
    if (route.status)
        entry["status"] = *route.status;
    if (route.redirect)
        entry["redirect"] = *route.redirect;
    if (route.body_file)
        entry["body_file"] = route.body_file->string();
    if (route.omit_length)
        entry["omit_length"] = true;
    if (route.truncate)
        entry["truncate"] = *route.truncate;
    if (route.stall)
        entry["stall"] = *route.stall;
    if (route.drop)
        entry["drop"] = true;
    routes_[target] = std::move(entry);
    write_routes();
}

void HttpsTestServer::clear_routes()
{
    // An empty object is written as {}, where a default json value would be written as null.
    routes_ = nlohmann::json::object();
    write_routes();
}

// Replaced by a rename so that the server never reads a half-written file.
void HttpsTestServer::write_routes() const
{
    auto const path = directory_.path() / "routes.json";
    auto const partial = directory_.path() / "routes.json.partial";
    // The temporary stream closes at the end of this statement, so the text is fully written
    // before the rename. Both names are in one directory, which lets the rename replace the old
    // file in one step.
    std::ofstream(partial) << routes_.dump();
    fs::rename(partial, path);
}

// The path is appended as it stands, so it must begin with a slash.
std::string HttpsTestServer::url(std::string_view path_and_query) const
{
    auto const scheme = transport_ == Transport::Https ? "https" : "http";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
}

std::vector<LoggedRequest> HttpsTestServer::requests() const
{
    std::vector<LoggedRequest> requests;
    std::ifstream log(directory_.path() / "requests.log");
    std::string line;
    while (std::getline(log, line)) {
        // What the server is still writing is read next time: a reader can
        // see part of a write (the part before a page boundary), so the
        // records end at the first line that is not one whole record.
        if (log.eof())
            break;
        // With false as the last argument, broken text gives a discarded value instead of an
        // exception.
        auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded())
            break;
        requests.push_back({ entry["method"], entry["target"], entry["headers"] });
    }
    return requests;
}

std::uint16_t unused_port()
{
    // Bound and closed again without listening: until something else takes the
    // port, connections to it are refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick a free one;
    // getsockname then tells which it was.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        give_up("cannot find a free port");
    close(fd);
    return ntohs(address.sin_port);
}

}
