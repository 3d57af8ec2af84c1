// Every failure of the update check, download, verification and installation.
#pragma once

#include <expected>
#include <string>

namespace updater {

struct UpdateError {
    enum class Kind {
        EmptyEndpoints,
        InsecureTransportProtocol,  // an endpoint, package URL or redirect that is not https
        UnsupportedArch,
        FailedToDetermineExtractPath,
        Io,
        UrlParse,
        Network,          // the HTTP client's message
        Manifest,         // the JSON reader's message or a manifest conversion text
        ReleaseNotFound,
        TargetNotFound,
        TargetsNotFound,
        DownloadStatus,
        SignatureDecoding,
        Minisign,
        Base64,
        Configuration,    // a malformed "updater" configuration section
        TooLarge,         // a manifest or package above its size cap
        SignedVersion,    // a package signed for another version than the one offered
        Cancelled,        // the application is quitting
    };
    Kind kind;
    std::string text;  // the display text

    std::string const& display() const { return text; }
};

template<typename T = void>
using UpdateResult = std::expected<T, UpdateError>;

inline std::unexpected<UpdateError> update_error(UpdateError::Kind kind, std::string text)
{
    return std::unexpected(UpdateError { kind, std::move(text) });
}

}
