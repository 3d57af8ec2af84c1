// Downloading an update package and handing it on to verification and installation.

#include <updater/install.h>

#include <charconv>

#include <shell/result.h>
#include <updater/http_client.h>
#include <updater/minisign.h>

namespace updater {

std::optional<std::uint64_t> parse_content_length(std::string_view text)
{
    // One "+" may stand before the digits; nothing else may.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t length = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return length;
}

UpdateResult<std::vector<char>> fetch_package(UpdateRecord const& record, ChunkCallback const& on_chunk, FinishCallback const& on_finish)
{
    GetRequest request;
    request.url = record.download_url.href();
    request.settings = record.request;
    if (!request.settings.headers.contains("Accept"))
        request.settings.headers.emplace("Accept", "application/octet-stream");

    std::optional<long> refused_status;
    std::optional<std::uint64_t> content_length;
    std::vector<char> package;
    request.on_head = [&](ResponseHead const& head) {
        if (head.status < 200 || head.status > 299) {
            refused_status = head.status;
            return false;
        }
        if (auto header = head.headers.find("Content-Length"); header != head.headers.end())
            content_length = parse_content_length(header->second);
        // One allocation for the whole package when its size is announced; a
        // larger claim than this is not trusted up front.
        constexpr std::uint64_t largest_reservation = std::uint64_t(4) << 30;
        if (content_length && *content_length <= largest_reservation)
            package.reserve(*content_length);
        return true;
    };
    request.on_chunk = [&](std::span<char const> chunk) {
        package.insert(package.end(), chunk.begin(), chunk.end());
        if (on_chunk)
            on_chunk(chunk.size(), content_length);
        return true;
    };

    auto response = http_get(request);
    if (refused_status) {
        return update_error(UpdateError::Kind::DownloadStatus,
            "`Download request failed with status: " + status_with_reason(*refused_status) + "`");
    }
    if (!response)
        return std::unexpected(std::move(response).error());
    if (on_finish)
        on_finish();

    TRY(verify_package_signature(package, record.signature, record.pubkey));
    return package;
}

UpdateResult<> fetch_and_install(
    UpdateRecord const& record, ChunkCallback const& on_chunk, FinishCallback const& on_finish, MainThreadRunner const& run_on_main_thread)
{
    auto const package = TRY(fetch_package(record, on_chunk, on_finish));
    return install_package(package, record.install_location, run_on_main_thread);
}

}
