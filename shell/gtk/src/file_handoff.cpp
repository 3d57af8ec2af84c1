/*
 * Keeps a map from random tokens to waiting offers and answers WebKit's requests for the scheme
 * from it. offer() stores an entry under a fresh token and builds the URL; answer() cuts the token
 * out of the requested URI, takes the entry out and streams its bytes or its reopened file. An
 * entry leaves the map when it is served, withdrawn or pushed out by a newer one. offer(),
 * withdraw_url() and answer() each build the same prefix, so a change to the URL's form must be
 * made in all three.
 */
#include "file_handoff.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <base/ignore_status.h>

namespace shell {

base::Result<std::string> unguessable_token()
{
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may return fewer bytes than asked for, or be interrupted by a signal, so the
        // loop goes on from what is already filled.
        auto got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return base::fail("failed to get random bytes");
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (auto byte : bytes) {
        // High half first: the byte 0x3f becomes "3f".
        token += digits[byte >> 4];
        token += digits[byte & 0xf];
    }
    return token;
}

base::Result<std::unique_ptr<FileHandoff>> FileHandoff::install(WebKitWebContext* context, std::string scheme)
{
    if (scheme.empty())
        return base::fail("the file handoff has no scheme");
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<FileHandoff> handoff(new FileHandoff(std::move(scheme)));
    auto* security = webkit_web_context_get_security_manager(context);
    // Fetched from the pages' secure origins, across origins.
    webkit_security_manager_register_uri_scheme_as_secure(security, handoff->scheme_.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, handoff->scheme_.c_str());
    // WebKit keeps the bare pointer, which stays the same when the unique_ptr moves to the caller.
    // There is no destroy notify: the caller alone owns the handoff.
    webkit_web_context_register_uri_scheme(context, handoff->scheme_.c_str(), serve, handoff.get(), nullptr);
    return handoff;
}

FileHandoff::~FileHandoff() = default;

base::Result<std::string> FileHandoff::offer(FileOffer offer)
{
    // The token comes first: if it fails, no waiting offer has been dropped for nothing.
    auto token = TRY(unguessable_token());
    if (offers_.size() >= max_offers) {
        // The map is sorted by token, not by age, so the lowest order has to be searched for. With
        // 1024 waiting, the next offer drops that one, and its URL is refused from then on.
        auto oldest = std::ranges::min_element(offers_, {}, [](auto const& entry) { return entry.second.order; });
        offers_.erase(oldest);
    }
    offers_.emplace(token, Waiting { next_order_++, std::move(offer) });
    return scheme_ + "://file/" + token;
}

void FileHandoff::withdraw_url(std::string_view url)
{
    auto prefix = scheme_ + "://file/";
    if (url.starts_with(prefix)) {
        // A URL of another form, or one already served, changes nothing.
        if (auto found = offers_.find(url.substr(prefix.size())); found != offers_.end())
            offers_.erase(found);
    }
}

void FileHandoff::withdraw(WebKitWebView* web_view)
{
    std::erase_if(offers_, [&](auto const& entry) { return entry.second.offer.web_view == web_view; });
}

void FileHandoff::serve(WebKitURISchemeRequest* request, gpointer data)
{
    static_cast<FileHandoff*>(data)->answer(request);
}

static void refuse(WebKitURISchemeRequest* request, char const* why)
{
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
    webkit_uri_scheme_request_finish_error(request, error);
}

// Opens the file again and checks that it is still a regular file: it was
// one when it was offered, but something else may stand at its path now (a
// pipe would never end). Non-blocking, so that opening a pipe cannot hang.
static GObjectPtr<GInputStream> open_regular(std::filesystem::path const& path, std::uint64_t& size)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat status {};
    // Checks the open descriptor, not the path, so what is checked is what will be read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return {};
    }
    // Reads of a regular file never block; the flag only guarded the open.
    base::ignore_status(
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK), "a regular file reads the same either way");
    // The size now, not the one at the time of the offer: the response's length has to fit the
    // stream.
    size = static_cast<std::uint64_t>(status.st_size);
    // TRUE hands the descriptor to the stream, which closes it.
    return GObjectPtr<GInputStream>(g_unix_input_stream_new(fd, TRUE));
}

void FileHandoff::answer(WebKitURISchemeRequest* request)
{
    // scheme://file/<token>: served once, and only to the web view it was offered to.
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    auto prefix = scheme_ + "://file/";
    if (!uri.starts_with(prefix)) {
        refuse(request, "no such file");
        return;
    }
    auto found = offers_.find(uri.substr(prefix.size()));
    // A request from another web view leaves the offer in place for its own view, and gets the
    // same answer as an unknown token.
    if (found == offers_.end() || found->second.offer.web_view != webkit_uri_scheme_request_get_web_view(request)) {
        refuse(request, "no such file");
        return;
    }
    // Taken out before the file is opened, so the URL is used up even when the opening fails.
    auto offer = std::move(found->second.offer);
    offers_.erase(found);

    GObjectPtr<GInputStream> stream;
    std::uint64_t size = offer.size;
    // Bytes in memory win over the path, and their own length over the offer's size.
    if (offer.bytes) {
        stream = GObjectPtr<GInputStream>(g_memory_input_stream_new_from_bytes(offer.bytes.get()));
        size = g_bytes_get_size(offer.bytes.get());
    } else {
        stream = open_regular(offer.path, size);
    }
    if (!stream) {
        refuse(request, "the file can no longer be read");
        return;
    }
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), offer.media_type.c_str());
    g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The isolated world fetches it with the page's origin; the token is the key.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The response takes ownership of the headers; stealing the pointer keeps the autoptr from
    // freeing them too.
    webkit_uri_scheme_response_set_http_headers(response.get(), g_steal_pointer(&headers));
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}
