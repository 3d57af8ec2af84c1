// A signed release 1.1.0 served from a local HTTPS server, and an
// application folder 1.0.0 to install it into.
#pragma once

#include <gtest/gtest.h>

#include <https_test_server.h>
#include <updater/install.h>
#include <updater/platform_profile.h>

#include "package_test_support.h"

namespace updater::testing {

namespace fs = std::filesystem;

// The version goes into the top folder's name, the binary's text and VERSION, so a test can tell
// which release is on disk by reading a file. For "1.1.0" the archive holds
// tandrel-desktop-1.1.0/VERSION with the text "1.1.0".
inline std::vector<PackageEntry> release(std::string const& version)
{
    auto const top = "tandrel-desktop-" + version;
    return {
        folder_entry(top + "/"),
        file_entry(top + "/" + std::string(app_folder_marker), ""),
        file_entry(top + "/tandrel-desktop", "binary " + version, 0755),
        file_entry(top + "/VERSION", version),
    };
}

inline Route file_route(fs::path const& file)
{
    Route route;
    // The route names the file instead of holding its bytes.
    // DownloadsTheVerifiedPackageAndReportsProgress rewrites that file after SetUp and expects the
    // new bytes to be served.
    route.body_file = file;
    return route;
}

class FetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        keys = new TemporaryDirectory;
        auto publisher = generate_minisign_key(keys->path(), "publisher");
        auto stranger = generate_minisign_key(keys->path(), "stranger");
        // Both optionals are dereferenced below, so a failed key generation has to leave here.
        ASSERT_TRUE(publisher && stranger);
        publisher_key = *publisher;
        stranger_key = *stranger;
    }
    static void TearDownTestSuite() { delete keys; }

    // The package file signed by the publisher, for the release 1.1.0 by default.
    std::string sign(SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed,
        std::string const& comment = release_comment("1.1.0"))
    {
        // This signs whatever package_file holds at the time of the call, so a test that rewrites
        // the file must sign again. A failed signing gives an empty signature.
        return sign_with_minisign(publisher_key, package_file, algorithm, comment).value_or("");
    }

    void SetUp() override
    {
        package = make_package(release("1.1.0"));
        package_file = folder.path() / "tandrel-desktop-1.1.0.tar.gz";
        write_file(package_file, std::string(package.begin(), package.end()));
        server.set_route("/download/package.tar.gz", file_route(package_file));

        // The folder gets a parent of its own, "apps", so that a listing of the parent shows the
        // application folder and whatever an install left beside it, and not the package file.
        bundle = folder.path() / "apps" / "tandrel-desktop-1.0.0";
        fs::create_directories(bundle);
        write_file(bundle / std::string(app_folder_marker), "");
        write_file(bundle / "VERSION", "1.0.0");

        record.version = "1.1.0";
        record.current_version = "1.0.0";
        record.download_url = weburl::parse(server.url("/download/package.tar.gz")).value();
        record.signature = sign();
        record.pubkey = publisher_key.pubkey_setting();
        record.install_location = bundle;
    }

    static inline TemporaryDirectory* keys = nullptr;
    static inline MinisignKeyPair publisher_key, stranger_key;

    HttpsTestServer server;
    TemporaryDirectory folder;
    std::vector<char> package;
    fs::path package_file, bundle;
    UpdateRecord record;
};

}
