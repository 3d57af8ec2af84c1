/*
 * Turns the `updater` section of the application's JSON configuration into an `UpdaterConfig`.
 * `read_updater_config` takes the keys one after another and passes each endpoint through
 * `read_endpoint`; the first value that fails ends the reading with an error, so a caller gets a
 * complete configuration or none.
 */
#include <updater/config.h>

#include <base/result.h>

namespace updater {

static std::unexpected<UpdateError> section_error(std::string text)
{
    return update_error("invalid `updater` configuration: " + std::move(text));
}

static UpdateResult<weburl::Url> read_endpoint(nlohmann::json const& value)
{
    if (!value.is_string())
        return section_error(std::string("`endpoints` must hold strings, found ") + value.type_name());
    auto const& text = value.get_ref<std::string const&>();
    auto url = weburl::parse(text);
    if (!url)
        return update_error("invalid endpoint URL `" + text + "`: " + url.error().description);
    // Manifests decide what gets installed, so they must come over an authenticated channel.
    if (url->scheme != "https")
        return update_error("The configured updater endpoint must use a secure protocol like `https`.");
    return *url;
}

UpdateResult<UpdaterConfig> read_updater_config(nlohmann::json const* section)
{
    UpdaterConfig config;
    // A missing or null section is no error: it yields a default `UpdaterConfig`.
    if (!section || section->is_null())
        return config;
    if (!section->is_object())
        return section_error(std::string("expected an object, found ") + section->type_name());

    // A key that is left out keeps its default, but one written as null fails the type check,
    // unlike a null section.
    if (auto endpoints = section->find("endpoints"); endpoints != section->end()) {
        if (!endpoints->is_array())
            return section_error(std::string("`endpoints` must be a list, found ") + endpoints->type_name());
        // Order and duplicates are kept as written; an empty list is accepted.
        for (auto const& endpoint : *endpoints)
            config.endpoints.push_back(TRY(read_endpoint(endpoint)));
    }
    if (auto pubkey = section->find("pubkey"); pubkey != section->end()) {
        if (!pubkey->is_string())
            return section_error(std::string("`pubkey` must be a string, found ") + pubkey->type_name());
        config.pubkey = pubkey->get<std::string>();
    }
    if (auto windows = section->find("windows"); windows != section->end()) {
        if (!windows->is_object())
            return section_error(std::string("`windows` must be an object, found ") + windows->type_name());
        // Only the outer type is checked here; the object is stored as raw JSON with its members
        // unread.
        config.windows = *windows;
    }
    return config;
}

}
