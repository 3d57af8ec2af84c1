// The permission catalogue and access table of the generated context, and the
// access decisions they give each kind of page.
#include <shell/access/access.h>

#include <set>

#include <gtest/gtest.h>

#include <context.h>
#include <shell/access/page_call.h>

namespace {

// Built on first use and then shared by the tests, so references into it stay valid for the whole
// run. It is const: a test that needs other entries builds an AccessTable of its own.
shell::Context const& context()
{
    static shell::Context const built = desktop::build_context(desktop::embedded_assets());
    return built;
}

shell::AccessTable const& table() { return context().access; }

// Service URLs and origins are put together from this macro, so the expectations follow whichever
// domain is configured.
std::string domain() { return TANDREL_SERVICE_DOMAIN; }

// Every command key the catalogue names.
std::vector<std::string> all_command_keys()
{
    std::vector<std::string> keys;
    for (auto const& section : context().catalogue.sections) {
        // Drops the five characters of "core:", so "title" in "core:window" becomes
        // "plugin:window|title", while "open" in "shell" becomes "plugin:shell|open".
        auto module = section.key.starts_with("core:") ? section.key.substr(5) : section.key;
        for (auto const& command : section.commands)
            keys.push_back("plugin:" + module + "|" + command);
    }
    return keys;
}

// The totals depend on each other: 175 commands with one allow and one deny permission each make
// 350, so a permission beyond those pairs shows up in the count. Adding a command to the catalogue
// means raising both numbers.
TEST(Catalogue, FourteenSectionsWith175CommandsAnd350PermissionsAndOneDefaultSetEach)
{
    auto const& sections = context().catalogue.sections;
    std::vector<std::string> keys;
    std::size_t commands = 0, permissions = 0;
    for (auto const& section : sections) {
        keys.push_back(section.key);
        commands += section.commands.size();
        permissions += section.permissions.size();
        // Fatal, because the next line reads the first set.
        ASSERT_EQ(section.sets.size(), 1u) << section.key;
        EXPECT_EQ(section.sets[0].identifier, "default");
        for (auto const& command : section.commands) {
            auto name = command;
            // Permission names use dashes where commands use underscores: "set_title" is looked up
            // as "allow-set-title". Only this copy changes, as the permission itself must still
            // list the command with its underscore.
            std::ranges::replace(name, '_', '-');
            auto allow = std::ranges::find(section.permissions, "allow-" + name, &shell::Permission::identifier);
            auto deny = std::ranges::find(section.permissions, "deny-" + name, &shell::Permission::identifier);
            // Stops the test before a failed search is dereferenced as an entry below.
            ASSERT_NE(allow, section.permissions.end()) << section.key << " " << command;
            ASSERT_NE(deny, section.permissions.end()) << section.key << " " << command;
            EXPECT_EQ(allow->allow, std::vector { command });
            EXPECT_TRUE(allow->deny.empty());
            EXPECT_EQ(deny->deny, std::vector { command });
        }
    }
    // The extra parentheses around the list keep its commas from splitting the macro's arguments.
    // The order of the sections is part of the check.
    EXPECT_EQ(keys,
        (std::vector<std::string> { "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
            "core:resources", "core:tray", "core:webview", "core:window", "deep-link", "shell", "updater",
            "window-state" }));
    EXPECT_EQ(commands, 175u);
    EXPECT_EQ(permissions, 350u);
    // The default set of "core" only gathers the default sets of the nine "core:" sections, in its
    // own order and not in that of the catalogue.
    EXPECT_EQ(sections[0].sets[0].permissions,
        (std::vector<std::string> { "core:path:default", "core:event:default", "core:window:default",
            "core:webview:default", "core:app:default", "core:image:default", "core:resources:default",
            "core:menu:default", "core:tray:default" }));
    auto const& app = *std::ranges::find(sections, "core:app", &shell::CatalogueSection::key);
    EXPECT_EQ(app.sets[0].permissions,
        (std::vector<std::string> { "allow-version", "allow-name", "allow-shell-version", "allow-identifier",
            "allow-bundle-type", "allow-register-listener", "allow-remove-listener" }));
}

// Pins the generated table, and with it the counts the caller cases below expect. Any change to
// the grants shows up here first.
TEST(AccessTable, HoldsTheResolvedGrantsInOrder)
{
    auto const& access = table();
    EXPECT_EQ(access.allowed.size(), 104u);
    EXPECT_TRUE(access.denied.empty());
    // Fatal, since both patterns are read next. The entries point to them by position: 0 is the
    // service domain itself, 1 its subdomains.
    ASSERT_EQ(access.remote_patterns.size(), 2u);
    EXPECT_EQ(access.remote_patterns[0].text, "https://" + domain() + "/*");
    EXPECT_EQ(access.remote_patterns[1].text, "https://*." + domain() + "/*");

    // The remote index of each entry, -1 for local pages.
    auto contexts = [&](std::string const& key) {
        std::vector<int> list;
        // at() throws for a key the table lacks, so a missing command fails the test and is not
        // taken for one without entries.
        for (auto const& entry : access.allowed.at(key)) {
            list.push_back(entry.remote ? int(*entry.remote) : -1);
            EXPECT_EQ(entry.windows, std::vector<std::string> { "main" }) << key;
            EXPECT_TRUE(entry.webviews.empty()) << key;
        }
        return list;
    };
    // Sorts each command by its exact list of entries, in order. A list with 0 and 1 in it reaches
    // the service's pages as well as local ones; a single -1 is for local pages only. Any other
    // list is a failure, so no command escapes the counts.
    std::size_t shared = 0, window_defaults = 0, start_page_only = 0;
    for (auto const& [key, entries] : access.allowed) {
        auto list = contexts(key);
        if (list == std::vector { -1, -1, 0, 1 })
            ++shared;
        else if (list == std::vector { -1, -1, -1, 0, 1 })
            ++window_defaults;
        else if (list == std::vector { -1 })
            ++start_page_only;
        else
            ADD_FAILURE() << key << " has unexpected entries";
    }
    // 59 + 30 + 15 makes the 104 commands above, which is what the start page may call. Service
    // pages get the first two groups, 59 + 30 = 89.
    EXPECT_EQ(shared, 59u);
    EXPECT_EQ(window_defaults, 30u);
    EXPECT_EQ(start_page_only, 15u);
    EXPECT_EQ(contexts("plugin:window|title"), (std::vector { -1, -1, -1, 0, 1 }));
    EXPECT_EQ(contexts("plugin:shell|open"), (std::vector { -1, -1, 0, 1 }));
    EXPECT_EQ(contexts("plugin:updater|check"), (std::vector { -1 }));

    // The page permissions, all from the service's grant: local pages, the
    // service domain, its subdomains.
    std::vector<std::string> names;
    // The names are collected in the order the table yields them and compared as a list, so an
    // extra permission fails as surely as a missing one.
    for (auto const& [name, entries] : access.page_permissions) {
        names.push_back(name);
        std::vector<int> holders;
        for (auto const& entry : entries) {
            holders.push_back(entry.remote ? int(*entry.remote) : -1);
            EXPECT_EQ(entry.windows, std::vector<std::string> { "main" });
        }
        EXPECT_EQ(holders, (std::vector { -1, 0, 1 })) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string> { "camera", "clipboard", "microphone", "notifications" }));
}

// One calling page and the number of catalogue commands it may call. The URL and the origin are
// separate fields because cases make them disagree on purpose. A count of 0 also means that the
// page holds no page permission.
struct CallerCase {
    char const* name;
    std::string url;
    std::string origin;  // as the calling document's realm reports it
    bool main_frame;
    std::size_t admitted;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside CallerCase.
// Failures then show the case's name and not the raw bytes of the struct.
void PrintTo(CallerCase const& c, std::ostream* out) { *out << c.name; }

// The instantiated suites run under a prefix, such as Callers/AccessDecisions, so the plain TEST
// cases that use the same suite name below form a suite of their own.
class AccessDecisions : public testing::TestWithParam<CallerCase> { };

// Puts every command of the catalogue to authorize() for one caller and counts the yeses. Each yes
// must also have an entry in the table, and each refusal must carry the exact message.
TEST_P(AccessDecisions, AdmitExactlyTheGrantedCommands)
{
    auto const& c = GetParam();
    shell::CallerPage page { c.url, c.origin, c.main_frame, "main", "main" };
    auto caller = shell::resolve_caller(table(), page);
    auto keys = all_command_keys();
    // Without this, an empty catalogue would let the cases that expect 0 pass with nothing tested.
    ASSERT_EQ(keys.size(), 175u);
    std::size_t admitted = 0;
    for (auto const& key : keys) {
        auto decision = shell::authorize(table(), key, caller);
        if (decision) {
            ++admitted;
            EXPECT_TRUE(table().allowed.contains(key));
        } else {
            EXPECT_EQ(decision.error().message, "Command " + key + " not allowed by ACL");
        }
    }
    EXPECT_EQ(admitted, c.admitted) << c.url;
    // The pages the service's grant covers hold its page permission, and no others.
    EXPECT_EQ(shell::holds_page_permission(table(), shell::notifications_permission, caller), c.admitted != 0) << c.url;
    // The count can stand in for the permission because each case is either covered by the
    // service's grant, with 104 or 89 commands, or by no grant at all. A case with commands but
    // without that grant would need a field of its own.
    EXPECT_EQ(shell::holds_page_permission(table(), "microphone", caller), c.admitted != 0) << c.url;
    // No grant names the position.
    EXPECT_FALSE(shell::holds_page_permission(table(), "geolocation", caller)) << c.url;
    // The same page in a window the grants don't name: every entry lists only "main", so even the
    // start page loses the permission here.
    shell::CallerPage elsewhere { c.url, c.origin, c.main_frame, "second", "second" };
    EXPECT_FALSE(shell::holds_page_permission(
        table(), shell::notifications_permission, shell::resolve_caller(table(), elsewhere)))
        << c.url;
}

// The origin is the start page's URL without its path. The cases below pair the two, or set one of
// them against something else.
std::string const local_origin = "tandrel-app://localhost";
std::string const start_page = "tandrel-app://localhost/index.html";
std::string const service = "https://" + domain();

// The service's pages count in a frame as well as in the main frame. Writing out :443 changes
// nothing, being the default port of https, and the subdomain pattern takes several levels, as in
// "eu.api.". The look-alike host has no dot before the domain and so matches neither pattern.
// about:blank and blob: report the service's origin and are still refused because of their URL.
// The names become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Callers, AccessDecisions,
    testing::Values(CallerCase { "start_page", start_page, local_origin, true, 104 },
        CallerCase { "service_page", service + "/dashboard?tab=1", service, true, 89 },
        CallerCase { "service_frame", service + "/embedded", service, false, 89 },
        CallerCase { "subdomain_page", "https://www." + domain() + "/", "https://www." + domain(), true, 89 },
        CallerCase {
            "nested_subdomain_page", "https://eu.api." + domain() + "/v1/x", "https://eu.api." + domain(), true, 89 },
        CallerCase { "default_port_written_out", service + ":443/x", service, true, 89 },
        CallerCase { "service_over_http", "http://" + domain() + "/dashboard", "http://" + domain(), true, 0 },
        CallerCase { "look_alike_host", "https://evil" + domain() + "/", "https://evil" + domain(), true, 0 },
        CallerCase { "other_site", "https://example.com/", "https://example.com", true, 0 },
        CallerCase { "about_blank", "about:blank", service, false, 0 },
        CallerCase { "data_frame", "data:text/html,<p>x</p>", "null", false, 0 },
        CallerCase { "blob_frame", "blob:" + service + "/0d9b6d6c-1a8e-4c43-9d3c-0f8b1f2d6c11", service, false, 0 },
        CallerCase { "another_local_host", "tandrel-app://elsewhere/index.html", "tandrel-app://elsewhere", true, 0 }),
    [](auto const& info) { return std::string(info.param.name); });

// What the web process reports about the calling document is checked against
// its URL: each case here would be admitted on its URL alone.
INSTANTIATE_TEST_SUITE_P(HostileCallers, AccessDecisions,
    testing::Values(CallerCase { "sandboxed_service_frame", service + "/embedded", "null", false, 0 },
        CallerCase { "service_page_with_sandbox_policy", service + "/dashboard", "null", true, 0 },
        CallerCase { "missing_origin", service + "/dashboard", "", true, 0 },
        CallerCase { "origin_of_another_site", service + "/dashboard", "https://example.com", true, 0 },
        CallerCase { "origin_on_another_port", service + "/dashboard", service + ":8443", true, 0 },
        CallerCase { "url_on_another_port", service + ":8443/dashboard", service, true, 0 },
        CallerCase { "origin_with_default_port", service + "/dashboard", service + ":443", true, 0 },
        CallerCase { "origin_over_http", service + "/dashboard", "http://" + domain(), true, 0 },
        CallerCase { "origin_with_trailing_slash", service + "/dashboard", service + "/", true, 0 },
        CallerCase { "origin_with_path", service + "/dashboard", service + "/dashboard", true, 0 },
        CallerCase { "origin_in_upper_case", service + "/dashboard", "HTTPS://" + domain(), true, 0 },
        CallerCase { "origin_with_nul", service + "/dashboard", service + std::string(1, '\0'), true, 0 },
        CallerCase { "userinfo_naming_the_service", "https://" + domain() + "@example.com/", service, true, 0 },
        CallerCase { "unparsable_url", "https://[::1/", service, true, 0 }, CallerCase { "empty_url", "", "", true, 0 },
        CallerCase { "service_url_with_local_origin", service + "/dashboard", local_origin, true, 0 },
        CallerCase { "start_page_in_a_frame", start_page, local_origin, false, 0 },
        CallerCase { "sandboxed_start_page", start_page, "null", true, 0 },
        CallerCase { "start_page_with_service_origin", start_page, service, true, 0 },
        CallerCase { "start_page_with_missing_origin", start_page, "", true, 0 },
        CallerCase { "start_page_with_origin_of_another_host", start_page, "tandrel-app://elsewhere", true, 0 }),
    [](auto const& info) { return std::string(info.param.name); });

// Credentials are no part of an origin: they neither admit nor refuse a page.
TEST(AccessDecisions, UserinfoIsNoPartOfTheOrigin)
{
    // The host after the "@" is the service, so the page counts as the service's. In the case with
    // the domain in front of the "@", the host is example.com and the page is refused.
    shell::CallerPage const page { "https://user:secret@" + domain() + "/", "https://" + domain(), true, "main",
        "main" };
    auto caller = shell::resolve_caller(table(), page);
    EXPECT_TRUE(shell::authorize(table(), "plugin:shell|open", caller));
}

TEST(AccessDecisions, NamedCases)
{
    shell::CallerPage const service_page { "https://" + domain() + "/", "https://" + domain(), true, "main", "main" };
    shell::CallerPage const start_page { "tandrel-app://localhost/", local_origin, true, "main", "main" };
    auto service = shell::resolve_caller(table(), service_page);
    auto start = shell::resolve_caller(table(), start_page);
    EXPECT_TRUE(shell::authorize(table(), "plugin:shell|open", service));
    // One of the commands that have a local entry only, like "plugin:window|hide" below: the start
    // page may call them and the service's pages may not.
    EXPECT_EQ(shell::authorize(table(), "plugin:updater|check", service).error().message,
        "Command plugin:updater|check not allowed by ACL");
    EXPECT_TRUE(shell::authorize(table(), "plugin:window|hide", start));
    EXPECT_FALSE(shell::authorize(table(), "plugin:window|hide", service));
    // Refused even to the start page. Of the 175 catalogue commands 104 are granted, which leaves
    // 71 that no page may call.
    for (auto const& caller : { service, start })
        for (auto key : { "plugin:shell|execute", "plugin:window|set_title", "plugin:deep-link|register",
                 "plugin:window-state|filename" })
            EXPECT_EQ(shell::authorize(table(), key, caller).error().message,
                std::string("Command ") + key + " not allowed by ACL");

    // Another window, or another web view label in another window, matches no glob.
    shell::CallerPage const settings_page { "tandrel-app://localhost/", local_origin, true, "settings", "settings" };
    auto elsewhere = shell::resolve_caller(table(), settings_page);
    EXPECT_FALSE(shell::authorize(table(), "plugin:app|version", elsewhere));
}

// The grants' own contexts, which decide what pages get beside commands
// (dropped and pasted files go to the pages of `service-pages`).
TEST(GrantContexts, CoverTheGrantsPagesInItsWindowsOnly)
{
    auto const& grants = table().grants;
    EXPECT_EQ(grants.size(), 3u);
    struct Case {
        char const* name;
        std::string url;
        std::string origin;
        char const* window;
        bool covered;
    };
    Case const cases[] = {
        { "the start page", "tandrel-app://localhost/index.html", local_origin, "main", true },
        { "a service page", "https://" + domain() + "/dashboard", "https://" + domain(), "main", true },
        { "a nested subdomain", "https://a.b." + domain() + "/", "https://a.b." + domain(), "main", true },
        { "the service over plain HTTP", "http://" + domain() + "/dashboard", "http://" + domain(), "main", false },
        { "a look-alike host", "https://evil" + domain() + "/", "https://evil" + domain(), "main", false },
        { "another site", "https://example.com/", "https://example.com", "main", false },
        { "an opaque origin", "https://" + domain() + "/", "null", "main", false },
        { "another window", "https://" + domain() + "/", "https://" + domain(), "settings", false },
        { "about:blank", "about:blank", "null", "main", false },
    };
    for (auto const& c : cases) {
        shell::CallerPage const page { c.url, c.origin, true, c.window, c.window };
        auto caller = shell::resolve_caller(table(), page);
        // Going by the first row, this grant takes in the local start page as well as the
        // service's pages. The window counts as much as the page: the service's own address in
        // "settings" is not covered.
        EXPECT_EQ(shell::grant_covers(table(), "service-pages", caller), c.covered) << c.name;
        // A name that belongs to no grant covers nothing, whichever page asks.
        EXPECT_FALSE(shell::grant_covers(table(), "no-such-grant", caller)) << c.name;
    }
    shell::CallerPage const service_page { "https://" + domain() + "/", "https://" + domain(), true, "main", "main" };
    auto service = shell::resolve_caller(table(), service_page);
    // Being shown in the main window is not enough: this grant leaves out the service's pages even
    // there.
    EXPECT_FALSE(shell::grant_covers(table(), "main-window", service));
}

TEST(AccessDecisions, KeysWithoutPluginPrefixAreNotFoundWithoutTheTable)
{
    shell::CallerPage const start_page { "tandrel-app://localhost/", local_origin, true, "main", "main" };
    auto start = shell::resolve_caller(table(), start_page);
    // The prefix has to be exactly "plugin:", in lower case and with its colon. Anything else gets
    // "not found", a different message from the refusal of a well-formed key.
    for (auto key : { "greet", "app|version", "plugin", "PLUGIN:app|version" })
        EXPECT_EQ(shell::authorize(table(), key, start).error().message, std::string("Command ") + key + " not found");
    // Even a table that would admit the key is not consulted.
    shell::AccessTable everything;
    // This entry would let a local page in any window call the command, so the refusal below shows
    // that the form of the key is judged before the table is read.
    everything.allowed["greet"] = { { std::nullopt, { "*" }, {} } };
    EXPECT_EQ(shell::authorize(everything, "greet", start).error().message, "Command greet not found");
}

TEST(AccessCheck, DeniedPartRefusesWhateverItsContext)
{
    shell::AccessTable access;
    access.allowed["plugin:app|name"] = { { std::nullopt, { "main" }, {} } };
    shell::Caller local { "main", "main", true, 0 };
    EXPECT_TRUE(shell::check_access(access, "plugin:app|name", local));
    // The denied entry is for remote pattern 0 and a window called "nowhere", neither of which
    // fits this local caller in "main". It refuses all the same, so one denied entry shuts the
    // command off for everyone.
    access.denied["plugin:app|name"] = { { 0, { "nowhere" }, {} } };
    EXPECT_FALSE(shell::check_access(access, "plugin:app|name", local));
}

TEST(AccessCheck, WebViewGlobOrWindowGlobAdmitsAndTheRemainingEntriesAreReported)
{
    shell::AccessTable access;
    // The first two entries are for local pages and the third for pages of remote pattern 0. The
    // first list in an entry is matched against the caller's first label and the second list
    // against its second label; one match is enough.
    access.allowed["plugin:app|name"] = {
        { std::nullopt, { "settings-*" }, {} },
        { std::nullopt, {}, { "main" } },
        { 0, { "*" }, {} },
    };
    auto admitted = shell::check_access(access, "plugin:app|name", { "settings-2", "main", true, 0 });
    ASSERT_TRUE(admitted);
    // Bit n stands for entry n. "settings-2" fits the glob of entry 0 and "main" the second list
    // of entry 1, so both bits are set; entry 2 is remote and stays out for a local caller.
    EXPECT_EQ(admitted->which, 0b011u);
    // "main" is now the first label, where only "settings-*" is looked for, and "other" fits no
    // second list. The "*" of the last entry doesn't help, because a local page is no match for a
    // remote entry.
    admitted = shell::check_access(access, "plugin:app|name", { "main", "other", true, 0 });
    EXPECT_FALSE(admitted);
    admitted = shell::check_access(access, "plugin:app|name", { "main", "other", false, 1 });
    ASSERT_TRUE(admitted);
    // The caller is remote this time, so only the last entry is left, and its position 2 gives
    // 0b100.
    EXPECT_EQ(admitted->which, 0b100u);
}

TEST(Glob, MatchesWholeLabels)
{
    struct Case {
        char const* pattern;
        char const* text;
        bool matches;
    };
    // A pattern has to cover the whole label, so "main" refuses both "main2" and "mai". "*" also
    // takes an empty text, while "?" needs exactly one character. "\\*" is a backslash and a star
    // once compiled and matches only a real star, and a "[" that is never closed stands for
    // itself.
    for (auto const& c : std::initializer_list<Case> {
             { "main", "main", true },
             { "main", "main2", false },
             { "main", "mai", false },
             { "main", "", false },
             { "*", "", true },
             { "*", "anything", true },
             { "m*n", "main", true },
             { "m*n", "mains", false },
             { "*-*", "a-b-c", true },
             { "?ain", "main", true },
             { "?ain", "ain", false },
             { "[mp]ain", "pain", true },
             { "[!m]ain", "main", false },
             { "[a-c]x", "bx", true },
             { "\\*", "*", true },
             { "\\*", "a", false },
             { "[", "[", true },
         })
        EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST(RemotePattern, EmptyPathQueryAndFragmentMatchAnything)
{
    auto pattern = shell::remote_url_pattern("https://example.com");
    ASSERT_TRUE(pattern);
    // test() can fail as well as answer. The fallback is false where a match is expected and true
    // where none is, so a failure breaks the check in both directions.
    for (auto url : { "https://example.com/", "https://example.com/a/b?c=d#e" })
        EXPECT_TRUE(pattern->test(std::string(url)).value_or(false)) << url;
    EXPECT_FALSE(pattern->test(std::string("https://example.org/")).value_or(true));
    auto path = shell::remote_url_pattern("https://example.com/docs/*");
    ASSERT_TRUE(path);
    // A path in the pattern limits only the path: the query and the fragment remain free.
    EXPECT_TRUE(path->test(std::string("https://example.com/docs/a?x#y")).value_or(false));
    EXPECT_FALSE(path->test(std::string("https://example.com/other")).value_or(true));
    // Text that is not a valid pattern gives a failed result, not a pattern that happens to match
    // nothing.
    EXPECT_FALSE(shell::remote_url_pattern("https://exa mple.com/("));
}

}
