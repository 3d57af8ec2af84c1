// What a check found: a newer release and the package for this platform.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <weburl/url.h>

namespace updater {

// Header names are compared without regard to case.
struct HeaderLess {
    bool operator()(std::string const& a, std::string const& b) const;
};
using Headers = std::map<std::string, std::string, HeaderLess>;

// Settings shared by the check and the download.
struct RequestSettings {
    Headers headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    bool no_proxy = false;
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
