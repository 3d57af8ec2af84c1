// Times one whole update the way the application does it: check the endpoint,
// download and verify the package, install it over the application folder.
//
//   update_pipeline ENDPOINT PUBKEY_BASE64_FILE INSTALL_LOCATION
//
// Prints one line per phase ("check 0.012 s") and the process's peak resident
// memory ("peak_rss_kib 123456"). The server's certificate authority is taken
// from SSL_CERT_FILE.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

#include <updater/checker.h>
#include <updater/install.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int fail(std::string const& what)
{
    std::fprintf(stderr, "update_pipeline: %s\n", what.c_str());
    return 1;
}

}

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: update_pipeline ENDPOINT PUBKEY_BASE64_FILE INSTALL_LOCATION");
    std::ostringstream pubkey;
    pubkey << std::ifstream(argv[2]).rdbuf();

    updater::UpdateChecker checker;
    auto endpoint = weburl::parse(argv[1]);
    if (!endpoint)
        return fail("bad endpoint");
    checker.endpoints.push_back(*endpoint);
    checker.current_version = updater::parse_semantic_version("1.0.0").value();
    auto const profile = updater::current_profile();
    checker.os_name = profile.os_name;
    checker.arch_name = profile.arch_name;
    checker.package_kind = profile.package_kind;
    checker.pubkey = pubkey.str();
    while (!checker.pubkey.empty() && (checker.pubkey.back() == '\n' || checker.pubkey.back() == '\r'))
        checker.pubkey.pop_back();
    checker.install_location = argv[3];

    auto const start = std::chrono::steady_clock::now();
    auto record = updater::check_for_update(checker);
    if (!record || !*record)
        return fail(record ? "no update offered" : record.error().text);
    std::printf("check %.3f s\n", seconds_since(start));

    auto phase = std::chrono::steady_clock::now();
    auto package = updater::fetch_package(**record, {}, {});
    if (!package)
        return fail(package.error().text);
    std::printf("download_and_verify %.3f s\n", seconds_since(phase));

    phase = std::chrono::steady_clock::now();
    auto installed = updater::install_package(*package, checker.install_location);
    if (!installed)
        return fail(installed.error().text);
    std::printf("install %.3f s\n", seconds_since(phase));
    std::printf("total %.3f s\n", seconds_since(start));

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    return 0;
}
