#include "capabilities.h"

#include <algorithm>
#include <functional>
#include <set>

#include <weburl/url_pattern.h>

#include "cpp_literal.h"

namespace context_gen {

namespace {

using json = nlohmann::json;
struct Section {
    std::string key;
    std::string module;                    // the command key's module; empty for "core"
    std::vector<std::string> commands;     // the default set's commands first
    std::vector<std::string> default_set;  // permission identifiers, qualified for "core"
    // Tells expand whether the entries of default_set name their own section or belong to this
    // one.
    bool members_are_sets = false;
};

// "set_focus" -> "set-focus"
std::string permission_name(std::string command)
{
    std::ranges::replace(command, '_', '-');
    return command;
}

base::Result<std::vector<std::string>> texts(json const& value, std::string const& where)
{
    std::vector<std::string> list;
    if (value.is_null())
        return list;
    if (!value.is_array())
        return base::fail(where + ": expected a list of texts");
    for (auto const& item : value) {
        if (!item.is_string() || item.get<std::string>().empty())
            return base::fail(where + ": expected a list of texts");
        list.push_back(item.get<std::string>());
    }
    return list;
}

base::Result<std::vector<Section>> read_catalogue(json const& catalogue)
{
    if (!catalogue.is_object() || !catalogue.contains("sections") || !catalogue["sections"].is_array())
        return base::fail("catalogue: expected an object with a list \"sections\"");
    std::vector<Section> sections;
    std::set<std::string> keys;
    for (auto const& value : catalogue["sections"]) {
        if (!value.is_object() || !value.contains("key") || !value["key"].is_string())
            return base::fail("catalogue: each section needs a \"key\"");
        Section section;
        section.key = value["key"].get<std::string>();
        if (!keys.insert(section.key).second)
            return base::fail("catalogue: section " + section.key + " appears twice");
        auto where = "catalogue." + section.key;
        auto defaults = texts(value.value("default", json()), where + ".default");
        auto others = texts(value.value("other", json()), where + ".other");
        if (!defaults || !others)
            return std::unexpected(!defaults ? defaults.error() : others.error());
        if (section.key == "core") {
            // The shell as a whole: its default set names the module sets.
            if (!others->empty())
                return base::fail(where + ": the shell section has no commands of its own");
            section.default_set = *defaults;
            section.members_are_sets = true;
        } else {
            section.module = section.key.starts_with("core:") ? section.key.substr(5) : section.key;
            section.commands = *defaults;
            section.commands.insert(section.commands.end(), others->begin(), others->end());
            for (auto const& command : *defaults)
                section.default_set.push_back("allow-" + permission_name(command));
            std::set<std::string> unique(section.commands.begin(), section.commands.end());
            if (unique.size() != section.commands.size())
                return base::fail(where + ": a command appears twice");
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

struct Grant {
    std::string identifier;
    bool local = false;
    std::vector<std::string> remote;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<std::string> permissions;
    std::vector<std::string> page_permissions;
};

// A page permission's name: lower-case ASCII letters and hyphens ("notifications").
bool is_page_permission_name(std::string const& name)
{
    return !name.empty() && std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

base::Result<std::vector<Grant>> read_grants(json const& grants)
{
    if (!grants.is_object() || !grants.contains("grants") || !grants["grants"].is_array())
        return base::fail("grants: expected an object with a list \"grants\"");
    std::vector<Grant> list;
    for (auto const& value : grants["grants"]) {
        if (!value.is_object() || !value.contains("identifier") || !value["identifier"].is_string())
            return base::fail("grants: each grant needs an \"identifier\"");
        Grant grant;
        grant.identifier = value["identifier"].get<std::string>();
        auto where = "grants." + grant.identifier;
        grant.local = value.value("local", false);
        for (auto [field, target] :
            { std::pair { "remote", &grant.remote }, { "windows", &grant.windows }, { "webviews", &grant.webviews },
                { "permissions", &grant.permissions }, { "page_permissions", &grant.page_permissions } }) {
            auto list_value = texts(value.value(field, json()), where + "." + field);
            if (!list_value)
                return std::unexpected(list_value.error());
            *target = std::move(*list_value);
        }
        for (auto const& pattern : grant.remote)
            if (auto compiled = weburl::UrlPattern::create(pattern); !compiled)
                return base::fail(
                    where + ".remote: \"" + pattern + "\" is not a URL pattern: " + compiled.error().message);
        for (auto const& name : grant.page_permissions)
            if (!is_page_permission_name(name))
                return base::fail(where + ".page_permissions: \"" + name + "\" is not a page permission's name");
        if (!grant.local && grant.remote.empty())
            return base::fail(where + ": covers no pages");
        if (grant.windows.empty() && grant.webviews.empty())
            return base::fail(where + ": names no window or web view");
        list.push_back(std::move(grant));
    }
    std::ranges::sort(list, {}, &Grant::identifier);
    if (std::ranges::adjacent_find(list, {}, &Grant::identifier) != list.end())
        return base::fail("grants: an identifier appears twice");
    return list;
}

// One permission found by expansion: a section and the command it allows or denies.
struct Expanded {
    // Points into the caller's list of sections, which must outlive this entry and not grow
    // meanwhile.
    Section const* section;
    std::string command;
    bool allow;
};

base::Result<> expand(std::vector<Section> const& sections, std::string const& identifier, Section const* within,
    int depth, std::vector<Expanded>& out)
{
    if (depth > 8)
        return base::fail("permission " + identifier + ": sets nest too deeply");
    // A qualified identifier is "<section>:<name>", the section being the longest known key.
    Section const* section = within;
    std::string name = identifier;
    if (auto colon = identifier.rfind(':'); colon != std::string::npos) {
        auto key = identifier.substr(0, colon);
        auto found = std::ranges::find(sections, key, &Section::key);
        if (found == sections.end())
            return base::fail("permission " + identifier + ": no catalogue section " + key);
        section = &*found;
        name = identifier.substr(colon + 1);
    }
    if (!section)
        return base::fail("permission " + identifier + ": not qualified by a section");
    if (name == "default") {
        for (auto const& member : section->default_set)
            if (auto done = expand(sections, member, section->members_are_sets ? nullptr : section, depth + 1, out);
                !done)
                return done;
        return {};
    }
    for (auto const& command : section->commands) {
        auto suffix = permission_name(command);
        if (name == "allow-" + suffix || name == "deny-" + suffix) {
            out.push_back({ section, command, name.starts_with("allow-") });
            return {};
        }
    }
    return base::fail("permission " + identifier + ": not in the catalogue");
}

// Gives a braced initializer, with "{}" for an empty list.
std::string text_list(std::vector<std::string> const& list)
{
    std::string code = "{";
    for (std::size_t i = 0; i < list.size(); ++i)
        code += (i ? ", " : " ") + string_literal(list[i]);
    return code + (list.empty() ? "}" : " }");
}

}

base::Result<ResolvedAccess> resolve_access(json const& catalogue_json, json const& grants_json)
{
    auto sections = read_catalogue(catalogue_json);
    if (!sections)
        return std::unexpected(sections.error());
    auto grants = read_grants(grants_json);
    if (!grants)
        return std::unexpected(grants.error());

    ResolvedAccess access;
    auto pattern_index = [&](std::string const& text) {
        auto found = std::ranges::find(access.remote_patterns, text);
        if (found != access.remote_patterns.end())
            return std::size_t(found - access.remote_patterns.begin());
        access.remote_patterns.push_back(text);
        return access.remote_patterns.size() - 1;
    };
    for (auto const& grant : *grants) {
        auto& contexts = access.grants[grant.identifier];
        if (grant.local)
            contexts.push_back({ std::nullopt, grant.windows, grant.webviews });
        for (auto const& pattern : grant.remote)
            contexts.push_back({ pattern_index(pattern), grant.windows, grant.webviews });
        std::vector<Expanded> permissions;
        for (auto const& identifier : grant.permissions)
            if (auto done = expand(*sections, identifier, nullptr, 0, permissions); !done)
                return base::fail("grants." + grant.identifier + ": " + done.error().message);
        auto add_entries = [&](std::vector<ResolvedEntry>& entries) {
            if (grant.local)
                entries.push_back({ std::nullopt, grant.windows, grant.webviews });
            for (auto const& pattern : grant.remote)
                entries.push_back({ pattern_index(pattern), grant.windows, grant.webviews });
        };
        for (auto const& permission : permissions)
            add_entries(
                (permission.allow ? access.allowed
                                  : access.denied)["plugin:" + permission.section->module + "|" + permission.command]);
        for (auto const& name : grant.page_permissions)
            add_entries(access.page_permissions[name]);
    }
    return access;
}

base::Result<std::string> capabilities_code(json const& catalogue_json, json const& grants_json)
{
    auto sections = read_catalogue(catalogue_json);
    if (!sections)
        return std::unexpected(sections.error());
    auto access = resolve_access(catalogue_json, grants_json);
    if (!access)
        return std::unexpected(access.error());
    if (access->remote_patterns.size() > 64)
        return base::fail("grants: more than 64 remote patterns");

    std::string code = "\n    // The permission catalogue: per section its commands and its default set.\n";
    for (auto const& section : *sections)
        code += "    context.catalogue.sections.push_back(catalogue_section(" + string_literal(section.key) + ", "
            + text_list(section.commands) + ", " + text_list(section.default_set) + "));\n";

    code += "\n    // The access table resolved from the page grants.\n";
    for (auto const& pattern : access->remote_patterns)
        code += "    context.access.remote_patterns.push_back(remote_pattern(" + string_literal(pattern) + "));\n";
    for (auto [part, name] : { std::pair { &access->allowed, "allowed" }, { &access->denied, "denied" },
             { &access->grants, "grants" }, { &access->page_permissions, "page_permissions" } }) {
        for (auto const& [key, entries] : *part) {
            if (entries.size() > 64)
                return base::fail("grants: more than 64 entries for " + key);
            code += "    context.access." + std::string(name) + ".emplace(" + string_literal(key)
                + ", std::vector<shell::AccessEntry> {\n";
            for (auto const& entry : entries)
                code += "        { "
                    + (entry.remote ? std::to_string(*entry.remote) + "u" : std::string("std::nullopt")) + ", "
                    + text_list(entry.windows) + ", " + text_list(entry.webviews) + " },\n";
            code += "    });\n";
        }
    }
    return code;
}

}
