/*
 * Builds an UpdateChecker from the configuration and the running program, then asks its endpoints
 * in order for a release manifest. An endpoint is a template that is filled in, parsed again and
 * fetched. No response, a status outside 2xx or an unusable manifest passes the turn to the next
 * endpoint; a 204 or a usable manifest ends the search. The manifest's version and platform entry
 * then decide between an UpdateRecord, nullopt for nothing to install, and an error.
 */
#include <updater/checker.h>

#include <array>
#include <cstdio>
#include <system_error>

#include <updater/extension.h>
#include <updater/http_client.h>
#include <updater/install.h>

namespace updater {

namespace {

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Controls, DEL, non-ASCII bytes and "+" (which a query would read as a space).
std::string percent_encode_version(std::string_view text)
{
    std::string encoded;
    // Read as unsigned so that bytes from 0x80 up pass the test below and print as two hex digits.
    // "1.2.0+7" becomes "1.2.0%2B7".
    for (unsigned char byte : text) {
        if (byte < 0x20 || byte == 0x7F || byte >= 0x80 || byte == '+') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            encoded += escape;
        } else {
            encoded += static_cast<char>(byte);
        }
    }
    return encoded;
}

// What one endpoint gave.
struct Attempt {
    enum class Outcome { NoResponse, NotSuccess, NoContent, Manifest, BadManifest };
    Outcome outcome = Outcome::NoResponse;
    std::optional<UpdateError> error = {};  // NoResponse, BadManifest
    ManifestDocument document = {};         // Manifest
    ReleaseManifest manifest = {};          // Manifest
};

// Fails, rather than returning an Attempt, where the whole check must stop: an oversized manifest,
// a body that breaks off or cannot be decoded, or a cancelled request. check_for_update passes
// such failures on through TRY.
UpdateResult<Attempt> ask_endpoint(std::string const& url, RequestSettings const& settings)
{
    std::string body;
    bool head_arrived = false;
    bool too_large = false;
    long status = 0;
    auto const cap = settings.limits.max_manifest_bytes;
    GetRequest request {
        .url = url,
        .settings = settings,
        .on_head =
            [&](ResponseHead const& head) {
                head_arrived = true;
                status = head.status;
                // Only a 2xx answer other than 204 has a body worth reading.
                if (status < 200 || status > 299 || status == 204)
                    return false;
                // A missing or unreadable length leaves too_large false; on_chunk then enforces
                // the cap on the bytes that arrive.
                if (auto length = head.headers.find("Content-Length"); length != head.headers.end()) {
                    auto announced = parse_content_length(length->second);
                    too_large = announced && *announced > cap;
                }
                return !too_large;
            },
        .on_chunk =
            [&](std::span<char const> chunk) {
                // The body never exceeds the cap, so the subtraction cannot wrap. With a cap of
                // 1048576 and 1048000 bytes held, a chunk of 576 still fits and one of 577 is
                // refused.
                if (chunk.size() > cap - body.size()) {
                    too_large = true;
                    return false;
                }
                body.append(chunk.data(), chunk.size());
                return true;
            },
    };
    auto response = http_get(request);
    // Tested before the response, so a transfer stopped by the cap gets this message whatever
    // http_get returned.
    if (too_large) {
        return update_error("the release manifest at " + url + " is larger than " + std::to_string(cap) + " bytes");
    }
    if (!response) {
        // Connection, name, TLS or redirect failures leave room for the next
        // endpoint; a body that breaks off, or the application quitting, does not.
        if (!head_arrived && response.error().kind != UpdateError::Kind::Cancelled)
            return Attempt { .outcome = Attempt::Outcome::NoResponse, .error = response.error() };
        return std::unexpected(response.error());
    }
    if (status < 200 || status > 299)
        return Attempt { .outcome = Attempt::Outcome::NotSuccess };
    if (status == 204)
        return Attempt { .outcome = Attempt::Outcome::NoContent };

    auto document = parse_manifest_document(body);
    if (!document)
        return update_error("error decoding response body: " + document.error().message);
    auto manifest = read_release_manifest(*document);
    if (!manifest)
        return Attempt { .outcome = Attempt::Outcome::BadManifest, .error = manifest.error() };
    return Attempt {
        .outcome = Attempt::Outcome::Manifest, .document = std::move(*document), .manifest = std::move(*manifest)
    };
}

}

// Encoded placeholders match only with capital hex digits. With target "linux" and version
// "1.2.0+7", "{{target}}/{{current_version}}" becomes "linux/1.2.0%2B7". Only the version is
// escaped here; the other values go in as given.
std::string expand_endpoint_template(std::string_view endpoint, std::string_view current_version,
    std::string_view target, std::string_view arch, std::string_view package_kind)
{
    auto const version = percent_encode_version(current_version);
    // The URL parser stores the braces of a path percent-encoded; a query keeps them.
    std::string text(endpoint);
    text = replace_all(std::move(text), "%7B%7Bcurrent_version%7D%7D", version);
    text = replace_all(std::move(text), "%7B%7Btarget%7D%7D", target);
    text = replace_all(std::move(text), "%7B%7Barch%7D%7D", arch);
    text = replace_all(std::move(text), "%7B%7Bbundle_type%7D%7D", package_kind);
    text = replace_all(std::move(text), "{{current_version}}", version);
    text = replace_all(std::move(text), "{{target}}", target);
    text = replace_all(std::move(text), "{{arch}}", arch);
    text = replace_all(std::move(text), "{{bundle_type}}", package_kind);
    return text;
}

UpdateResult<UpdateChecker> make_update_checker(UpdaterConfig const& config, std::string_view current_version,
    std::filesystem::path const& executable, PlatformProfile const& profile)
{
    if (config.endpoints.empty())
        return update_error("Updater does not have any endpoints set.");
    if (profile.arch_name.empty())
        return update_error(
            "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");
    auto version = parse_semantic_version(current_version);
    if (!version)
        return update_error("invalid application version: " + version.error().message);
    auto install_location = TRY(locate_install_location(executable));

    // With no override the check uses os_name as the target, and with no comparison it goes by the
    // order of versions.
    return UpdateChecker {
        .endpoints = config.endpoints,
        .current_version = std::move(*version),
        .os_name = std::string(profile.os_name),
        .arch_name = std::string(profile.arch_name),
        .package_kind = std::string(profile.package_kind),
        .target_override = std::nullopt,
        .request = {},
        .version_comparison = {},
        .pubkey = config.pubkey,
        .install_location = std::move(install_location),
    };
}

UpdateResult<UpdateChecker> make_update_checker(shell::AppHandle const& app)
{
    auto config = TRY(updater_config(app));
    // Tested here as well as in the other overload, so that missing endpoints are reported before
    // the architecture and the executable are looked up.
    if (config.endpoints.empty())
        return update_error("Updater does not have any endpoints set.");
    auto profile = current_profile();
    profile.arch_name = TRY(require_build_arch_name());
    auto executable = TRY(running_executable());
    auto checker = TRY(make_update_checker(config, app.package_info().version, executable, profile));
    // The record copies these settings, so it carries the application's quit signal on from the
    // check.
    checker.request.cancellation = updater_cancellation(app);
    return checker;
}

UpdateResult<std::optional<UpdateRecord>> check_for_update(UpdateChecker const& checker)
{
    // A copy, so that the Accept header added here stays out of the record, which takes
    // checker.request as it was. Header names compare without case, so a caller's "accept" is
    // kept.
    auto settings = checker.request;
    if (!settings.headers.contains("Accept"))
        settings.headers.emplace("Accept", "application/json");
    auto const target = checker.target_override.value_or(checker.os_name);

    std::optional<Attempt> found;
    // The latest error of an endpoint that was passed over. A bad status leaves it alone: after an
    // unreachable endpoint and then a 404, the connection error is reported; after 404s alone, the
    // general message is.
    std::optional<UpdateError> remembered;
    for (auto const& endpoint : checker.endpoints) {
        auto text = expand_endpoint_template(weburl::serialize(endpoint), checker.current_version.text(), target,
            checker.arch_name, checker.package_kind);
        auto url = weburl::parse(text);
        // A template that expands to an invalid URL ends the check at once, even with endpoints
        // left.
        if (!url)
            return update_error("invalid URL `" + text + "`: " + url.error().description);

        auto attempt = TRY(ask_endpoint(weburl::serialize(*url), settings));
        switch (attempt.outcome) {
        case Attempt::Outcome::NoResponse:
            remembered = attempt.error;
            continue;
        case Attempt::Outcome::NotSuccess:
            continue;
        case Attempt::Outcome::NoContent:
            return std::nullopt;
        case Attempt::Outcome::BadManifest:
            remembered = attempt.error;
            continue;
        case Attempt::Outcome::Manifest:
            // An earlier endpoint's error must go, or the test after the loop would fail the check
            // despite this manifest.
            remembered.reset();
            found = std::move(attempt);
            break;
        }
        // Reached only from the Manifest case, whose own break leaves just the switch; the other
        // cases continue or return.
        break;
    }
    if (remembered)
        return std::unexpected(*remembered);
    if (!found)
        return update_error("Could not fetch a valid release JSON from the remote");

    auto const& manifest = found->manifest;
    // A comparison set on the checker replaces the default outright, so it can accept an equal or
    // older version. By default build metadata counts: 1.2.0+8 is newer than 1.2.0+7.
    bool const newer = checker.version_comparison ? checker.version_comparison(checker.current_version, manifest)
                                                  : manifest.version > checker.current_version;
    // Chosen even when there is nothing to install, so that a manifest without
    // this platform is reported as such.
    auto candidates = platform_candidates(PlatformProfile {
        .os_name = checker.os_name, .arch_name = checker.arch_name, .package_kind = checker.package_kind });
    auto entry = TRY(select_platform_entry(manifest, checker.target_override, candidates));
    if (!newer)
        return std::nullopt;

    return UpdateRecord {
        .current_version = checker.current_version.text(),
        .version = manifest.version.text(),
        .pub_date = manifest.pub_date,
        .notes = manifest.notes,
        .raw_manifest = std::move(found->document.value),
        .download_url = std::move(entry.url),
        .signature = std::move(entry.signature),
        .target = target,
        .request = checker.request,
        .pubkey = checker.pubkey,
        .install_location = checker.install_location,
    };
}

}
