/*
 * Turns the body of an update server's answer into a checked release and picks the package for the
 * running platform. Control passes through three steps: the body is parsed into a JSON value plus
 * a set of repeated member paths, that pair is read into a typed manifest, and one entry is then
 * selected from it. Repeats have to be noted during parsing, because the finished JSON value holds
 * one value per name. Selection depends on the reading step: without a `platforms` object it
 * dereferences the top-level URL and signature, whose presence the reader has established.
 * Failures come back as results with a message, which names the member where one is at fault.
 */
#include <updater/manifest.h>

#include <base/result.h>
#include <updater/rfc3339.h>

namespace updater {

namespace {

using Json = nlohmann::json;

// The DOM parser, also noting members repeated within one object and keeping
// the reader's message instead of throwing it.
struct ManifestReader : nlohmann::detail::json_sax_dom_parser<Json> {
    struct Container {
        bool is_object = false;
        std::string name;  // the member that holds it, "" for the root or an array element
        // Kept per container, so `url` in two different platform entries is not a repeat, while
        // `url` twice in one entry is. Stays empty for arrays, which report no keys.
        std::set<std::string> members;
    };

    // The false turns off exceptions in the base parser, so a syntax error ends in parse_error and
    // a false return. Both references must outlive the reader.
    ManifestReader(Json& root, std::set<std::vector<std::string>>& repeated)
        : json_sax_dom_parser(root, false)
        , repeated(repeated)
    {
    }

    // Remembering one name is enough: inside an object a value directly follows its key, so
    // last_member still belongs to it. After a nested object closes, last_member is stale, but the
    // parent's next key replaces it before another value starts.
    std::string pending_member_name()
    {
        if (open.empty() || !open.back().is_object)
            return {};
        return last_member;
    }

    bool start_object(std::size_t length)
    {
        // The name must be taken before the push, while the back of the stack is still the parent;
        // afterwards it would be the new, unnamed container.
        open.push_back({ true, pending_member_name(), {} });
        return json_sax_dom_parser::start_object(length);
    }

    bool end_object()
    {
        open.pop_back();
        return json_sax_dom_parser::end_object();
    }

    bool start_array(std::size_t length)
    {
        open.push_back({ false, pending_member_name(), {} });
        return json_sax_dom_parser::start_array(length);
    }

    bool end_array()
    {
        open.pop_back();
        return json_sax_dom_parser::end_array();
    }

    bool key(std::string& name)
    {
        last_member = name;
        // A failed insert means this object already had the name. The path starts at index 1
        // because the root has no name: a second `url` under `linux-x86_64` is recorded as
        // platforms, linux-x86_64, url. Parsing goes on, and the readers decide which repeats
        // matter.
        if (!open.back().members.insert(name).second) {
            std::vector<std::string> path;
            for (size_t i = 1; i < open.size(); ++i)
                path.push_back(open[i].name);
            path.push_back(name);
            repeated.insert(std::move(path));
        }
        return json_sax_dom_parser::key(name);
    }

    // Hides the base class's handler to save the text first; the base then marks the parse as
    // errored, which is_errored reports.
    template<typename Exception>
    bool parse_error(std::size_t position, std::string const& token, Exception const& exception)
    {
        message = exception.what();
        return json_sax_dom_parser::parse_error(position, token, exception);
    }

    std::set<std::vector<std::string>>& repeated;
    std::vector<Container> open;
    std::string last_member;
    std::string message;
};

std::unexpected<UpdateError> manifest_error(std::string text) { return update_error(std::move(text)); }

std::string quoted_member(std::string_view name) { return "`" + std::string(name) + "`"; }

// Members that may be absent or null.
Json const* optional_member(Json const& object, char const* name)
{
    // Absent and null both give a null pointer, so `"notes": null` reads like no notes at all. The
    // pointer refers into the document and is valid only as long as that value lives.
    auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

UpdateResult<std::string> read_string(Json const& value, std::string const& member)
{
    // The type is tested first because get would throw on a mismatch instead of returning an
    // error.
    if (!value.is_string())
        return manifest_error(
            "invalid type for " + quoted_member(member) + ": expected a string, found " + value.type_name());
    return value.get<std::string>();
}

UpdateResult<weburl::Url> read_url(Json const& value, std::string const& member)
{
    auto text = TRY(read_string(value, member));
    auto url = weburl::parse(text);
    if (!url)
        return manifest_error("invalid value for " + quoted_member(member) + ": `" + text + "` is not a URL ("
            + url.error().description + ")");
    return *url;
}

UpdateResult<SemanticVersion> read_version(Json const& value, std::string const& member)
{
    auto text = TRY(read_string(value, member));
    // "v1.2.3" and "vv1.2.3" are common in release tooling.
    std::string_view version_text = text;
    // The view points into text, which stays alive until the end of the function. Only leading
    // letters go, so "vv1.2.3" is parsed as "1.2.3".
    while (version_text.starts_with('v'))
        version_text.remove_prefix(1);
    auto version = parse_semantic_version(version_text);
    if (!version)
        return manifest_error("invalid value for " + quoted_member(member) + ": " + version.error().message);
    return *version;
}

// Checks the entries of all platforms, not just the running one, so one malformed entry refuses
// the manifest. An empty object gives an empty map, which still counts as having `platforms`.
UpdateResult<std::map<std::string, PlatformEntry>> read_platforms(ManifestDocument const& document, Json const& value)
{
    if (!value.is_object())
        return manifest_error(
            std::string("invalid type for `platforms`: expected an object, found ") + value.type_name());
    std::map<std::string, PlatformEntry> platforms;
    for (auto const& [key, entry] : value.items()) {
        auto const member = "platforms." + key;
        if (!entry.is_object())
            return manifest_error(
                "invalid type for " + quoted_member(member) + ": expected an object, found " + entry.type_name());
        for (auto const* name : { "url", "signature" }) {
            if (document.repeated_members.contains({ "platforms", key, name }))
                return manifest_error("duplicate field `" + std::string(name) + "` in " + quoted_member(member));
            // Indexing a const JSON object with an absent key is undefined, so presence is settled
            // before entry["url"] below. A null value passes here and is refused by read_string as
            // the wrong type.
            if (!entry.contains(name))
                return manifest_error("missing field `" + std::string(name) + "` in " + quoted_member(member));
        }
        auto url = TRY(read_url(entry["url"], member + ".url"));
        auto signature = TRY(read_string(entry["signature"], member + ".signature"));
        platforms.emplace(key, PlatformEntry { std::move(url), std::move(signature) });
    }
    return platforms;
}

}

// Reports only syntax errors. Valid JSON of the wrong shape, such as `[]`, succeeds here and is
// refused by read_release_manifest; repeated members are likewise just recorded.
base::Result<ManifestDocument> parse_manifest_document(std::string_view body)
{
    ManifestDocument document;
    ManifestReader reader(document.value, document.repeated_members);
    if (!Json::sax_parse(body, &reader) || reader.is_errored())
        return base::fail(reader.message.empty() ? std::string("invalid JSON") : reader.message);
    return document;
}

UpdateResult<ReleaseManifest> read_release_manifest(ManifestDocument const& document)
{
    auto const& json = document.value;
    if (!json.is_object())
        return manifest_error(
            std::string("invalid type: expected a release manifest object, found ") + json.type_name());

    // Paths of one element are members of the root object. Repeats of names outside this list do
    // not refuse the manifest.
    for (auto const* name : { "version", "name", "notes", "pub_date", "platforms", "url", "signature" }) {
        if (document.repeated_members.contains({ name }))
            return manifest_error("duplicate field " + quoted_member(name));
    }
    // "name" is another spelling of "version", not a second value for it.
    if (json.contains("version") && json.contains("name"))
        return manifest_error("duplicate field `version`");

    ReleaseManifest manifest;
    // The spelling found is also the one named in later messages. `{"name": "v1.2.3"}` gives
    // version 1.2.3; a null version is an error, unlike the optional members below.
    auto const* version_name = json.contains("version") ? "version" : "name";
    if (!json.contains(version_name))
        return manifest_error("missing field `version`");
    manifest.version = TRY(read_version(json[version_name], version_name));
    if (auto const* notes = optional_member(json, "notes"))
        manifest.notes = TRY(read_string(*notes, "notes"));
    if (auto const* pub_date = optional_member(json, "pub_date"))
        manifest.pub_date = TRY(read_string(*pub_date, "pub_date"));
    if (auto const* platforms = optional_member(json, "platforms"))
        manifest.platforms = TRY(read_platforms(document, *platforms));
    if (auto const* url = optional_member(json, "url"))
        manifest.url = TRY(read_url(*url, "url"));
    if (auto const* signature = optional_member(json, "signature"))
        manifest.signature = TRY(read_string(*signature, "signature"));

    // The date is parsed only to validate it; the manifest keeps the server's text.
    if (manifest.pub_date) {
        if (auto date = parse_rfc3339(*manifest.pub_date); !date)
            return manifest_error("invalid value for `pub_date`: " + date.error().message);
    }
    // With `platforms` present, the top-level pair may be missing. Without it both are required,
    // which is what lets select_platform_entry dereference them unchecked.
    if (!manifest.platforms) {
        if (!manifest.url)
            return manifest_error("the `url` field was not set on the updater response");
        if (!manifest.signature)
            return manifest_error("the `signature` field was not set on the updater response");
    }
    return manifest;
}

UpdateResult<PlatformEntry> select_platform_entry(ReleaseManifest const& manifest,
    std::optional<std::string> const& target_override, std::vector<std::string> const& candidates)
{
    // Without `platforms` the top-level package answers for whatever key is asked, so the first
    // lookup succeeds.
    auto entry_for = [&](std::string const& key) -> std::optional<PlatformEntry> {
        if (!manifest.platforms)
            return PlatformEntry { *manifest.url, *manifest.signature };
        auto found = manifest.platforms->find(key);
        if (found == manifest.platforms->end())
            return std::nullopt;
        return found->second;
    };

    // An override is final: if its key is missing, the candidates are not tried.
    if (target_override) {
        if (auto entry = entry_for(*target_override))
            return *entry;
        return update_error("the platform `" + *target_override + "` was not found in the response `platforms` object");
    }
    // The first match wins, so callers must order candidates from most to least preferred. An
    // empty list ends in the error below, even for a manifest with only a top-level package.
    for (auto const& candidate : candidates) {
        if (auto entry = entry_for(candidate))
            return *entry;
    }
    std::string list = "[";
    for (auto const& candidate : candidates) {
        // A size above 1 means something follows the opening bracket, so a separator is due. Two
        // candidates give ["linux-x86_64-app", "linux-x86_64"].
        if (list.size() > 1)
            list += ", ";
        list += "\"" + candidate + "\"";
    }
    list += "]";
    return update_error("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}
