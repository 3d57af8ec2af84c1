// Which downloads a web view's page may start: every one the user asked for
// (a click or a key on a link, or on something whose script then navigated),
// and of those the page starts on its own, one a minute. WebKit says whether
// a navigation came from the user's gesture; a download has no such flag, so
// the navigations the user started are kept by URL, and a download of one of
// them, after any redirects, is the user's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

using DownloadClock = std::chrono::steady_clock;

// How often a page may start a download without the user: once a minute.
inline constexpr std::chrono::seconds download_without_user_interval { 60 };
// The navigations of the user's kept at most, the oldest dropped first.
inline constexpr std::size_t max_user_navigations = 16;

struct DownloadGate {
    // The URLs of the navigations the user started, latest last, until a
    // download takes one or the next page commits.
    std::vector<std::string> user_navigations;
    // When the page last started a download without the user.
    std::optional<DownloadClock::time_point> last_without_user;
};

// A navigation the web view admitted; `by_user`: WebKit counts it as the user's gesture.
void note_navigation(DownloadGate&, std::string_view url, bool by_user);
// A new page commits: the navigations of the one before lead to no download now.
void forget_navigations(DownloadGate&);
// Whether a download of `url` that starts at `now` may go on. A download of a
// navigation the user started may, and takes that navigation with it; any other
// only when the page started none without the user in the minute before.
bool admit_download(DownloadGate&, std::string_view url, DownloadClock::time_point now);

}
