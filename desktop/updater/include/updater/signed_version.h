// A release's signature names its version: the release step writes
// "version:<version>" into the signature's trusted comment, as one token among
// others separated by white space ("timestamp:1714560000 file:... version:1.2.0").
// The signature covers the trusted comment, so whoever controls the update
// endpoint cannot offer an older signed package as the newer version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <updater/update_error.h>

namespace updater {

// The version the trusted comment names; nullopt when it names none. Fails
// (kind SignedVersion, one line) when it names more than one.
UpdateResult<std::optional<std::string>> signed_version(std::string_view trusted_comment);

// Succeeds when the trusted comment names exactly `version`, once. Fails (kind
// SignedVersion, one line) when it names another version, more than one, or none.
UpdateResult<> check_signed_version(std::string_view trusted_comment, std::string_view version);

}
