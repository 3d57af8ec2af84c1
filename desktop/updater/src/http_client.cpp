#include <updater/http_client.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include <ascii/ascii.h>
#include <weburl/url.h>

namespace updater {

// Compares names without regard to ASCII case, as HTTP requires. Lookups such as find("Location")
// rely on it, since HTTP/2 servers send "location".
bool HeaderLess::operator()(std::string const& a, std::string const& b) const
{
    return std::ranges::lexicographical_compare(a, b, {}, ascii::to_lower, ascii::to_lower);
}

namespace {

constexpr char const* user_agent = "tandrel-updater/" TANDREL_UPDATER_VERSION;
constexpr long max_redirects = 10;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// What the callbacks share with http_get during one transfer.
struct Transfer {
    GetRequest const* request = nullptr;
    ResponseHead head = {};  // of the response being received
    bool head_delivered = false;
    // Tells a stop requested by on_head or on_chunk from a real write failure; curl reports both
    // as CURLE_WRITE_ERROR.
    bool stopped_by_caller = false;
    // Set by on_progress, so that http_get can report a cancellation instead of curl's generic
    // abort.
    bool cancelled = false;

    // Curl passes every header block it sees (interim answers and redirects too);
    // only the last one describes the response that the body belongs to.
    bool deliver_head()
    {
        // Later pieces of the body pass straight through, so on_head runs at most once per
        // transfer.
        if (head_delivered)
            return true;
        head_delivered = true;
        if (request->on_head && !request->on_head(head)) {
            stopped_by_caller = true;
            return false;
        }
        return true;
    }
};

// A header line's name or value without the blanks around it and its line end.
std::string_view trim_header_text(std::string_view text) { return ascii::trim(text, " \t\r\n"); }

// Curl aborts unless the full size comes back, so lines that are skipped are acknowledged too. The
// data has no terminating zero, hence the view with an explicit length.
size_t on_header_line(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 200 OK" or "HTTP/2 200": a new response begins.
        transfer.head = {};
        // Takes what follows the first blank: "HTTP/2 200" leaves "200". Without a blank the rest
        // is empty and the status becomes 0.
        auto rest = line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
        transfer.head.status = std::strtol(std::string(rest.substr(0, 3)).c_str(), nullptr, 10);
        return line.size();
    }
    auto colon = line.find(':');
    // The blank line that ends a head comes through here as well.
    if (colon == std::string_view::npos)
        return line.size();
    // Splitting at the first colon keeps later ones in the value: "X-Time: 10:30" gives "10:30".
    std::string name(trim_header_text(line.substr(0, colon)));
    std::string value(trim_header_text(line.substr(colon + 1)));
    // A repeated header is joined into one value, as HTTP allows for lists: "a" and then "b"
    // become "a, b".
    auto [entry, inserted] = transfer.head.headers.try_emplace(name, value);
    if (!inserted)
        entry->second += ", " + value;
    return line.size();
}

size_t on_body_data(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    auto const length = size * count;
    // The head goes first so that on_head can refuse a response before on_chunk sees any of it.
    // Returning 0 for a piece that holds data makes curl stop with CURLE_WRITE_ERROR.
    if (!transfer.deliver_head())
        return 0;
    if (transfer.request->on_chunk && !transfer.request->on_chunk({ data, length })) {
        transfer.stopped_by_caller = true;
        return 0;
    }
    return length;
}

// Curl calls this about once a second while it waits, and after every piece
// that arrives; a non-zero answer aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (is_cancelled(transfer.request->settings.cancellation)) {
        transfer.cancelled = true;
        return 1;
    }
    return 0;
}

// The address a refused redirect pointed to, from the last response's head.
std::string redirect_target(Transfer const& transfer)
{
    // on_header_line clears the head at every status line, so this is the Location of the latest
    // response, not of an earlier hop.
    auto location = transfer.head.headers.find("Location");
    return location == transfer.head.headers.end() ? std::string("(no Location)") : location->second;
}

// Curl's setopt is variadic and converts nothing, so T must be exactly the type the option reads.
// Numeric options read a long, hence `1L` and the casts below.
template<typename T>
bool set(CURL* handle, CURLoption option, T value)
{
    return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

}

UpdateResult<ResponseHead> http_get(GetRequest const& request)
{
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // A fresh handle per request: no connection, cookie or session is shared.
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return update_error("could not create an HTTP client");
    auto* curl = handle.get();

    auto const& settings = request.settings;
    if (settings.proxy && !settings.no_proxy && !weburl::parse(*settings.proxy))
        return update_error("invalid proxy URL `" + *settings.proxy + "`");

    HeaderList headers;
    for (auto const& [name, value] : settings.headers) {
        auto line = name + ": " + value;
        // Appending keeps the list's head, except for the first line.
        auto* list = curl_slist_append(headers.get(), line.c_str());
        if (!list)
            return update_error("could not build the request headers");
        if (!headers)
            headers.reset(list);
    }

    if (!request.url.starts_with("https://"))
        return update_error("Refusing to connect to " + request.url + ": updates are only fetched over `https`");
    if (is_cancelled(settings.cancellation))
        return update_cancelled();

    Transfer transfer { .request = &request };
    char error_text[CURL_ERROR_SIZE] = {};
    bool configured = set(curl, CURLOPT_URL, request.url.c_str()) && set(curl, CURLOPT_HTTPGET, 1L)
        && set(curl, CURLOPT_NOSIGNAL, 1L)
        && set(curl, CURLOPT_ERRORBUFFER, error_text)
        // Only https, also for redirects: a redirect to anything else fails the request.
        && set(curl, CURLOPT_PROTOCOLS_STR, "https") && set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https")
        && set(curl, CURLOPT_FOLLOWLOCATION, 1L) && set(curl, CURLOPT_MAXREDIRS, max_redirects)
        && set(curl, CURLOPT_SSL_VERIFYPEER, 1L) && set(curl, CURLOPT_SSL_VERIFYHOST, 2L)
        && set(curl, CURLOPT_USERAGENT, user_agent) && set(curl, CURLOPT_HTTPHEADER, headers.get())
        && set(curl, CURLOPT_HEADERFUNCTION, on_header_line) && set(curl, CURLOPT_HEADERDATA, &transfer)
        && set(curl, CURLOPT_WRITEFUNCTION, on_body_data) && set(curl, CURLOPT_WRITEDATA, &transfer)
        && set(curl, CURLOPT_NOPROGRESS, 0L) && set(curl, CURLOPT_XFERINFOFUNCTION, on_progress)
        && set(curl, CURLOPT_XFERINFODATA, &transfer)
        && set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.limits.connect_timeout.count() * 1000))
        && set(curl, CURLOPT_LOW_SPEED_LIMIT, settings.limits.low_speed_bytes)
        && set(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.limits.low_speed_time.count()));

    // The system's trust store, unless the standard variables point elsewhere.
    if (auto const* file = std::getenv("SSL_CERT_FILE"); file && *file)
        configured = configured && set(curl, CURLOPT_CAINFO, file);
    if (auto const* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
        configured = configured && set(curl, CURLOPT_CAPATH, dir);

    if (settings.timeout)
        configured = configured && set(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout->count()));
    // Without either setting curl reads http_proxy, https_proxy and no_proxy itself.
    if (settings.no_proxy)
        configured = configured && set(curl, CURLOPT_NOPROXY, "*");
    else if (settings.proxy)
        configured = configured && set(curl, CURLOPT_PROXY, settings.proxy->c_str());
    if (!configured)
        return update_error("could not configure the HTTP client");

    auto const code = curl_easy_perform(curl);
    if (transfer.cancelled)
        return update_cancelled();
    if (code == CURLE_UNSUPPORTED_PROTOCOL && transfer.head.status >= 300 && transfer.head.status <= 399)
        return update_error("Refusing a redirect from " + request.url + " to " + redirect_target(transfer)
            + ": updates are only fetched over `https`");
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stopped_by_caller)) {
        std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
        return update_error("error sending request for url (" + request.url + "): " + detail);
    }
    if (!transfer.stopped_by_caller) {
        // A response without a body still has its head delivered.
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        transfer.head.status = status;
        transfer.deliver_head();
    }
    return transfer.head;
}

std::string status_with_reason(long status)
{
    // https://www.iana.org/assignments/http-status-codes
    static constexpr std::pair<long, char const*> reasons[] = {
        { 100, "Continue" },
        { 101, "Switching Protocols" },
        { 102, "Processing" },
        { 103, "Early Hints" },
        { 200, "OK" },
        { 201, "Created" },
        { 202, "Accepted" },
        { 203, "Non Authoritative Information" },
        { 204, "No Content" },
        { 205, "Reset Content" },
        { 206, "Partial Content" },
        { 207, "Multi-Status" },
        { 208, "Already Reported" },
        { 226, "IM Used" },
        { 300, "Multiple Choices" },
        { 301, "Moved Permanently" },
        { 302, "Found" },
        { 303, "See Other" },
        { 304, "Not Modified" },
        { 305, "Use Proxy" },
        { 307, "Temporary Redirect" },
        { 308, "Permanent Redirect" },
        { 400, "Bad Request" },
        { 401, "Unauthorized" },
        { 402, "Payment Required" },
        { 403, "Forbidden" },
        { 404, "Not Found" },
        { 405, "Method Not Allowed" },
        { 406, "Not Acceptable" },
        { 407, "Proxy Authentication Required" },
        { 408, "Request Timeout" },
        { 409, "Conflict" },
        { 410, "Gone" },
        { 411, "Length Required" },
        { 412, "Precondition Failed" },
        { 413, "Payload Too Large" },
        { 414, "URI Too Long" },
        { 415, "Unsupported Media Type" },
        { 416, "Range Not Satisfiable" },
        { 417, "Expectation Failed" },
        { 418, "I'm a teapot" },
        { 421, "Misdirected Request" },
        { 422, "Unprocessable Entity" },
        { 423, "Locked" },
        { 424, "Failed Dependency" },
        { 426, "Upgrade Required" },
        { 428, "Precondition Required" },
        { 429, "Too Many Requests" },
        { 431, "Request Header Fields Too Large" },
        { 451, "Unavailable For Legal Reasons" },
        { 500, "Internal Server Error" },
        { 501, "Not Implemented" },
        { 502, "Bad Gateway" },
        { 503, "Service Unavailable" },
        { 504, "Gateway Timeout" },
        { 505, "HTTP Version Not Supported" },
        { 506, "Variant Also Negotiates" },
        { 507, "Insufficient Storage" },
        { 508, "Loop Detected" },
        { 510, "Not Extended" },
        { 511, "Network Authentication Required" },
    };
    auto const* found = std::ranges::find(reasons, status, &std::pair<long, char const*>::first);
    if (found == std::end(reasons))
        return std::to_string(status);
    return std::to_string(status) + " " + found->second;
}

}
