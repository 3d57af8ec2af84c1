// What a check found: a newer release and the package for this platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <updater/cancellation.h>
#include <updater/size_caps.h>
#include <weburl/url.h>

namespace updater {

// Header names are compared without regard to case.
struct HeaderLess {
    bool operator()(std::string const& a, std::string const& b) const;
};
using Headers = std::map<std::string, std::string, HeaderLess>;

// Bounds of every transfer: a connection must be made within connect_timeout,
// and a transfer that stays below low_speed_bytes per second for
// low_speed_time is given up.
struct TransferLimits {
    std::chrono::seconds connect_timeout { 30 };
    long low_speed_bytes = 1024;
    std::chrono::seconds low_speed_time { 60 };
    std::uint64_t max_manifest_bytes = manifest_size_cap;
    std::uint64_t max_package_bytes = package_size_cap;
};

// Settings shared by the check and the download.
struct RequestSettings {
    Headers headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    bool no_proxy = false;
    TransferLimits limits = {};
    CancellationPtr cancellation = {};  // raised when the application quits
};

struct UpdateRecord {
    std::string current_version;
    std::string version;
    std::optional<std::string> pub_date;  // as given, already checked to be RFC 3339
    std::optional<std::string> notes;
    nlohmann::json raw_manifest;
    weburl::Url download_url;
    std::string signature;
    std::string target;
    RequestSettings request;
    std::string pubkey;
    std::filesystem::path install_location;
};

}
