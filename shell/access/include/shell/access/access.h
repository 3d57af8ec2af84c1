// Which host commands a page may call: the permission catalogue, the access
// table resolved from the page grants at build time, and the access check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <weburl/url_pattern.h>

namespace shell {

// One permission: the commands it allows and the commands it denies.
struct Permission {
    std::string identifier;  // "allow-close", without the section key
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// A named list of permission identifiers ("default"). Entries are either
// permissions or sets of the same section ("allow-close", "default"), or
// fully qualified identifiers of other sections ("core:window:default").
struct PermissionSet {
    std::string identifier;
    std::vector<std::string> permissions;
};

// One section of the catalogue: a shell module ("core:window"), the shell as a
// whole ("core") or a host extension ("updater").
struct CatalogueSection {
    std::string key;
    std::vector<std::string> commands;
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
};

struct PermissionCatalogue {
    std::vector<CatalogueSection> sections;
};

// A remote-page pattern of the table, as written and compiled.
struct RemotePattern {
    std::string text;
    weburl::UrlPattern pattern;
};

// One way a command key is admitted: a page context (local pages, or remote
// pages whose URL one of the table's patterns accepts) in windows or web views
// whose labels match one of the globs.
struct AccessEntry {
    std::optional<std::size_t> remote;  // index into AccessTable::remote_patterns; empty for local pages
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

// At most this many remote patterns, and this many entries per key.
inline constexpr std::size_t max_access_patterns = 64;

struct AccessTable {
    // The scheme whose pages at "localhost" are local pages: the
    // configuration's names.local_scheme, which the builder copies here.
    std::string local_scheme;
    std::vector<RemotePattern> remote_patterns;
    std::map<std::string, std::vector<AccessEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<AccessEntry>, std::less<>> denied;
    // Each grant's contexts, by the grant's identifier: for what the shell
    // gives pages beside commands (dropped and pasted files go to the pages
    // of the grant the window's configuration names).
    std::map<std::string, std::vector<AccessEntry>, std::less<>> grants;

    // What WebKit asks the application before a page may use a feature of
    // the web platform, by the permission's name ("notifications"): the
    // entries of the pages that hold it. A page that holds none is denied.
    std::map<std::string, std::vector<AccessEntry>, std::less<>> page_permissions;
};

// The page that makes a call, as the access check needs it. `remote_matches`
// has bit i set when remote pattern i of the table accepts the page's URL
// (see match_remote_patterns); it is ignored for local pages.
struct Caller {
    std::string_view window;
    std::string_view webview;
    bool local = false;
    std::uint64_t remote_matches = 0;
};

// The entries of a key that admitted a call: bit i for the key's entry i.
struct Admission {
    std::vector<AccessEntry> const* entries = nullptr;
    std::uint64_t which = 0;
};

// Compiles a remote-page pattern from its text form. A path left empty or "/",
// and a query or fragment left empty, match anything.
base::Result<weburl::UrlPattern> remote_url_pattern(std::string_view text);

// Which of the table's remote patterns accept the URL (bit i for pattern i).
// A pattern that gives up on the URL does not accept it.
std::uint64_t match_remote_patterns(AccessTable const&, std::string_view url);

// The access check: the denied part first, then each allowed entry whose
// context matches the caller and one of whose web view or window globs matches
// the caller's label. Does not allocate.
std::optional<Admission> check_access(AccessTable const&, std::string_view key, Caller const&);

// Whether the grant's contexts cover the page: one of its entries matches
// the caller as in the access check. False for a grant the table does not have.
bool grant_covers(AccessTable const&, std::string_view grant, Caller const&);

// The page permission that lets a page show desktop notifications.
inline constexpr std::string_view notifications_permission = "notifications";

// Whether the caller holds the page permission: one of its entries matches
// the caller as check_access matches a command's.
bool holds_page_permission(AccessTable const&, std::string_view name, Caller const&);

// Shell-style glob matching of a whole label: "*", "?", "[...]", "[!...]" and
// backslash escapes.
bool glob_match(std::string_view pattern, std::string_view text);

}
