// The access check of a page's call: which entries of the access table admit
// the caller, and the decision with its error texts.
#include <algorithm>

#include <shell/access/access.h>
#include <shell/access/page_call.h>

namespace shell {

base::Result<weburl::UrlPattern> remote_url_pattern(std::string_view text)
{
    auto pattern = weburl::UrlPattern::create(std::string(text));
    if (!pattern)
        return base::fail("invalid URL pattern \"" + std::string(text) + "\": " + pattern.error().message);
    bool open_path = pattern->pathname().empty() || pattern->pathname() == "/";
    if (!open_path && !pattern->search().empty() && !pattern->hash().empty())
        return std::move(*pattern);
    weburl::UrlPatternInit init {
        .protocol = pattern->protocol(),
        .username = pattern->username(),
        .password = pattern->password(),
        .hostname = pattern->hostname(),
        .port = pattern->port(),
        .pathname = open_path ? "*" : pattern->pathname(),
        .search = pattern->search().empty() ? "*" : pattern->search(),
        .hash = pattern->hash().empty() ? "*" : pattern->hash(),
        .base_url = std::nullopt,
    };
    auto widened = weburl::UrlPattern::create(init);
    if (!widened)
        return base::fail("invalid URL pattern \"" + std::string(text) + "\": " + widened.error().message);
    return std::move(*widened);
}

std::uint64_t match_remote_patterns(AccessTable const& table, std::string_view url)
{
    std::uint64_t matches = 0;
    std::string input(url);
    for (std::size_t i = 0; i < table.remote_patterns.size() && i < max_access_patterns; ++i) {
        auto accepted = table.remote_patterns[i].pattern.test(input);
        if (accepted && *accepted)
            matches |= std::uint64_t(1) << i;
    }
    return matches;
}

// An entry's context matches the caller (a local entry only local pages, a
// remote one only remote pages its pattern accepts), and one of its globs
// the caller's web view or window label.
static bool entry_matches(AccessEntry const& entry, Caller const& caller)
{
    bool context = entry.remote
        ? !caller.local && *entry.remote < max_access_patterns && (caller.remote_matches >> *entry.remote & 1)
        : caller.local;
    if (!context)
        return false;
    for (auto const& glob : entry.webviews)
        if (glob_match(glob, caller.webview))
            return true;
    for (auto const& glob : entry.windows)
        if (glob_match(glob, caller.window))
            return true;
    return false;
}

std::optional<Admission> check_access(AccessTable const& table, std::string_view key, Caller const& caller)
{
    if (table.denied.find(key) != table.denied.end())
        return std::nullopt;
    auto found = table.allowed.find(key);
    if (found == table.allowed.end())
        return std::nullopt;
    auto const& entries = found->second;
    Admission admission { &entries, 0 };
    for (std::size_t i = 0; i < entries.size() && i < max_access_patterns; ++i) {
        if (entry_matches(entries[i], caller))
            admission.which |= std::uint64_t(1) << i;
    }
    if (admission.which == 0)
        return std::nullopt;
    return admission;
}

bool grant_covers(AccessTable const& table, std::string_view grant, Caller const& caller)
{
    auto found = table.grants.find(grant);
    return found != table.grants.end()
        && std::ranges::any_of(found->second, [&](AccessEntry const& entry) { return entry_matches(entry, caller); });
}

bool holds_page_permission(AccessTable const& table, std::string_view name, Caller const& caller)
{
    auto found = table.page_permissions.find(name);
    return found != table.page_permissions.end()
        && std::ranges::any_of(found->second, [&](AccessEntry const& entry) { return entry_matches(entry, caller); });
}

std::string command_not_found(std::string_view key) { return "Command " + std::string(key) + " not found"; }
std::string command_not_allowed(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

base::Result<Admission> authorize(AccessTable const& table, std::string_view key, Caller const& caller)
{
    if (!key.starts_with("plugin:"))
        return base::fail(command_not_found(key));
    auto admitted = check_access(table, key, caller);
    if (!admitted)
        return base::fail(command_not_allowed(key));
    return *admitted;
}

}
