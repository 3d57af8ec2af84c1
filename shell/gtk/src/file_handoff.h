// Files handed to a page under one-time URLs of a scheme of their own: the
// page's isolated world fetches each once into a File, so a file's bytes
// never travel in a bridge message, and nothing the page's own scripts can
// guess or reach twice serves a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include <base/result.h>
#include <shell/internal/gobject_ptr.h>

namespace shell {

// One file on offer: a file on disk or bytes in memory (a pasted image).
struct FileOffer {
    WebKitWebView* web_view = nullptr;  // the only web view that may fetch it
    std::filesystem::path path;
    UniqueRef<GBytes, g_bytes_unref> bytes;
    std::string media_type;
    std::uint64_t size = 0;
};

class FileHandoff {
public:
    // Serves the scheme in the web context. The handoff must outlive the context.
    static base::Result<std::unique_ptr<FileHandoff>> install(WebKitWebContext*, std::string scheme);
    ~FileHandoff();
    FileHandoff(FileHandoff const&) = delete;
    FileHandoff& operator=(FileHandoff const&) = delete;

    // A URL that serves the offer once, to its web view only.
    base::Result<std::string> offer(FileOffer);
    // Withdraws one offer, fetched or not.
    void withdraw_url(std::string_view url);
    // Withdraws the web view's offers (its page went, or the view did).
    void withdraw(WebKitWebView*);
    std::size_t offers() const { return offers_.size(); }

    // At most this many offers wait at a time; the oldest go first.
    static constexpr std::size_t max_offers = 1024;

private:
    explicit FileHandoff(std::string scheme)
        : scheme_(std::move(scheme))
    {
    }
    static void serve(WebKitURISchemeRequest*, gpointer handoff);
    void answer(WebKitURISchemeRequest*);

    std::string scheme_;
    // By token; the counter orders them for max_offers.
    struct Waiting {
        std::uint64_t order;
        FileOffer offer;
    };
    std::map<std::string, Waiting, std::less<>> offers_;
    std::uint64_t next_order_ = 0;
};

// 32 bytes of the system's entropy as 64 hexadecimal digits.
base::Result<std::string> unguessable_token();

}
