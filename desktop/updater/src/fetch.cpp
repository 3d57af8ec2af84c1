// Downloading an update package and handing it on to verification and installation.

#include <charconv>

#include <base/result.h>
#include <updater/http_client.h>
#include <updater/install.h>
#include <updater/minisign.h>
#include <updater/signed_version.h>

namespace updater {

// Reads a Content-Length value strictly, so that a doubtful header counts as no announced size:
// "+512" gives 512, while "", "++5", "-5" and "12, 12" give nothing.
std::optional<std::uint64_t> parse_content_length(std::string_view text)
{
    // One "+" may stand before the digits; nothing else may.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t length = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // `from_chars` stops quietly at the first non-digit, so "12abc" would pass as 12 without the
    // end check. A number beyond 64 bits sets `error`.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return length;
}

// Downloads the package into memory and returns it only after its signature and version have been
// checked. The two request callbacks can merely answer false to stop, so they leave their reason
// in the locals below, which are read once `http_get` returns.
UpdateResult<std::vector<char>> fetch_package(
    UpdateRecord const& record, ChunkCallback const& on_chunk, FinishCallback const& on_finish)
{
    // The signature and the version it names check the package itself; https
    // also keeps the download private and out of a network attacker's hands.
    if (record.download_url.protocol() != "https:") {
        return update_error(
            "The update package URL must use a secure protocol like `https`: " + record.download_url.href());
    }

    GetRequest request;
    request.url = record.download_url.href();
    request.settings = record.request;
    if (!request.settings.headers.contains("Accept"))
        request.settings.headers.emplace("Accept", "application/octet-stream");

    auto const cap = record.request.limits.max_package_bytes;
    std::optional<long> refused_status;
    bool too_large = false;
    std::optional<std::uint64_t> content_length;
    std::vector<char> package;
    request.on_head = [&](ResponseHead const& head) {
        if (head.status < 200 || head.status > 299) {
            refused_status = head.status;
            return false;
        }
        if (auto header = head.headers.find("Content-Length"); header != head.headers.end())
            content_length = parse_content_length(header->second);
        // This must come before the reserve, or a huge announced size would be allocated before
        // being refused. A size equal to the cap passes.
        if (content_length && *content_length > cap) {
            too_large = true;
            return false;
        }
        // One allocation for the whole package when its size is announced.
        if (content_length)
            package.reserve(*content_length);
        return true;
    };
    request.on_chunk = [&](std::span<char const> chunk) {
        // The header may be absent or wrong, so the bytes received are counted too. `package`
        // never outgrows `cap`, so the subtraction cannot wrap: with a cap of 100 and 90 held, a
        // chunk of 10 fits and one of 11 is refused.
        if (chunk.size() > cap - package.size()) {
            too_large = true;
            return false;
        }
        package.insert(package.end(), chunk.begin(), chunk.end());
        // Passes the size of this chunk, not a running total; the listener has to add them up.
        if (on_chunk)
            on_chunk(chunk.size(), content_length);
        return true;
    };

    auto response = http_get(request);
    // The callbacks' own reasons are looked at before `response`, so a download they stopped is
    // reported with its status or size limit rather than as a general transfer error.
    if (refused_status) {
        return update_error("`Download request failed with status: " + status_with_reason(*refused_status) + "`");
    }
    if (too_large) {
        return update_error(
            "the update package is larger than the " + std::to_string(cap) + " bytes this build accepts");
    }
    if (!response)
        return std::unexpected(std::move(response).error());
    // Signals the end of the transfer only; the package can still be rejected by the check that
    // follows.
    if (on_finish)
        on_finish();

    TRY(verify_signed_package(package, record.signature, record.pubkey, record.version));
    return package;
}

// The signature is checked first because the trusted comment, which carries the version, is taken
// from that step's result.
UpdateResult<> verify_signed_package(
    std::span<char const> package, std::string_view signature, std::string_view pubkey, std::string_view version)
{
    auto const trusted_comment = TRY(verify_package_signature(package, signature, pubkey));
    // The signature says who made the package; its trusted comment says which
    // release it is, so an older signed package cannot pass for this one.
    TRY(check_signed_version(trusted_comment, version));
    return {};
}

UpdateResult<> fetch_and_install(UpdateRecord const& record, ChunkCallback const& on_chunk,
    FinishCallback const& on_finish, MainThreadRunner const& run_on_main_thread)
{
    // `package` owns the bytes that the installation sees through a span, so it has to live until
    // that call returns.
    auto const package = TRY(fetch_package(record, on_chunk, on_finish));
    return install_verified_package(record, package, run_on_main_thread);
}

// Makes no signature check of its own before handing over the bytes, so callers must have verified
// them, as `fetch_package` does.
UpdateResult<> install_verified_package(
    UpdateRecord const& record, std::span<char const> package, MainThreadRunner const& run_on_main_thread)
{
    return install_package(package, record.install_location,
        {
            .run_on_main_thread = run_on_main_thread,
            .rename = {},
            .version = record.version,
            .cancellation = record.request.cancellation,
            .on_waiting = {},
            .signature = record.signature,
            .pkexec = {},
            .install_helper = {},
        });
}

}
