/*
 * Runs the update check against a local HTTPS server and pins down what each kind of answer leads
 * to. Tests in the fixture register routes, build a checker whose endpoints are those URLs in the
 * order they are to be asked, and compare the result with the requests the server logged. Some
 * answers end the check at once: a usable manifest, 204, a body that is not JSON, breaks off or is
 * too large. Others, such as a refused connection, an error status or a bad field, let the next
 * endpoint be tried. The last tests cover building a checker and expanding endpoint placeholders
 * without a server.
 */
#include <updater/checker.h>

#include <gtest/gtest.h>

#include <https_test_server.h>

namespace updater {
namespace {

using testing::HttpsTestServer;
using testing::Route;
using Json = nlohmann::json;

// One entry of a manifest's `platforms` object. The signature is passed through as text, since the
// check does not download or verify the package.
Json package(std::string const& url, std::string const& signature = "c2lnbmF0dXJl")
{
    return { { "url", url }, { "signature", signature } };
}

// A complete manifest with fixed notes and date. Tests that need a field missing, malformed or at
// the top level write their Json out instead.
std::string manifest(std::string const& version, Json platforms)
{
    return Json {
        { "version", version }, { "notes", "Fixes" }, { "pub_date", "2024-05-01T12:00:00Z" }, { "platforms", platforms }
    }.dump();
}

// An endpoint on a port expected to have no listener, so connecting fails. A test that compares
// the URL must keep the string, as another call may pick another port.
std::string refused_endpoint()
{
    return "https://127.0.0.1:" + std::to_string(testing::unused_port()) + "/latest.json";
}

// Each test gets its own fixture object and so its own server, with routes and request log
// starting fresh.
class UpdateCheck : public ::testing::Test {
protected:
    // Endpoints are asked in the order given. The executable path makes the install location
    // /opt/tandrel, and the Linux profile makes the package keys linux-x86_64-app and
    // linux-x86_64.
    UpdateChecker checker_for(std::vector<std::string> const& endpoints, std::string const& current_version = "1.0.0")
    {
        UpdaterConfig config;
        for (auto const& endpoint : endpoints)
            config.endpoints.push_back(weburl::parse(endpoint).value());
        config.pubkey = "the key";
        auto checker = make_update_checker(config, current_version, "/opt/tandrel/tandrel-desktop", linux_profile());
        EXPECT_TRUE(checker) << checker.error().text;
        return *checker;
    }

    // Registers the route and returns its full URL, so that a call can stand directly in a
    // checker's endpoint list.
    std::string serve(std::string const& path, Route const& route)
    {
        server.set_route(path, route);
        return server.url(path);
    }

    // The package URL has no route of its own, which does no harm because the check reads the
    // manifest and leaves the package alone. The entry uses the key without a package kind, so
    // these tests also go through the fallback lookup.
    std::string serve_release(std::string const& path, std::string const& version)
    {
        return serve(
            path, { .body = manifest(version, { { "linux-x86_64", package(server.url("/tandrel.tar.gz")) } }) });
    }

    // Paths with their queries, in order of arrival. An endpoint that refused the connection
    // leaves no trace here, while one answered with an error status does.
    std::vector<std::string> targets_asked()
    {
        std::vector<std::string> targets;
        for (auto const& request : server.requests())
            targets.push_back(request.target);
        return targets;
    }

    HttpsTestServer server;
};

TEST_F(UpdateCheck, FindsANewerReleaseAndFillsTheRecord)
{
    auto endpoint = serve_release("/latest.json", "1.4.0");
    auto result = check_for_update(checker_for({ endpoint }));

    ASSERT_TRUE(result) << result.error().text;
    // Two layers: the outer result tells whether the check worked, and the inner optional whether
    // it found an update. A check that finds nothing new is a success with an empty optional.
    ASSERT_TRUE(*result);
    auto const& record = **result;
    EXPECT_EQ(record.current_version, "1.0.0");
    EXPECT_EQ(record.version, "1.4.0");
    EXPECT_EQ(record.notes, "Fixes");
    EXPECT_EQ(record.pub_date, "2024-05-01T12:00:00Z");
    EXPECT_EQ(record.download_url.href(), server.url("/tandrel.tar.gz"));
    EXPECT_EQ(record.signature, "c2lnbmF0dXJl");
    EXPECT_EQ(record.target, "linux");
    EXPECT_EQ(record.pubkey, "the key");
    // The folder of the executable path given to the checker, not the path itself.
    EXPECT_EQ(record.install_location, "/opt/tandrel");
    EXPECT_EQ(record.raw_manifest["notes"], "Fixes");
    EXPECT_FALSE(record.request.headers.contains("Accept"));  // the download sets its own

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers["accept"], "application/json");
}

// The connection error is kept while endpoints remain and dropped once one of them delivers a
// release.
TEST_F(UpdateCheck, ARefusedEndpointIsForgottenWhenTheNextOneAnswers)
{
    auto result = check_for_update(checker_for({ refused_endpoint(), serve_release("/latest.json", "1.4.0") }));
    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->version, "1.4.0");
}

// A failing status does not replace an error remembered earlier, so the refused connection is what
// gets reported. The server sees just the second endpoint.
TEST_F(UpdateCheck, ARefusedEndpointIsTheErrorWhenTheNextOneAnswersNotFound)
{
    auto refused = refused_endpoint();
    auto result = check_for_update(checker_for({ refused, serve("/latest.json", { .status = 404 }) }));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("error sending request for url (" + refused)) << result.error().text;
    EXPECT_EQ(targets_asked(), std::vector<std::string> { "/latest.json" });
}

// A status of 500 is not remembered as an error of its own. With nothing else to report, the check
// falls back to a general message after asking both endpoints.
TEST_F(UpdateCheck, OnlyFailingStatusesMeanNoReleaseWasFound)
{
    auto result =
        check_for_update(checker_for({ serve("/a.json", { .status = 500 }), serve("/b.json", { .status = 500 }) }));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Could not fetch a valid release JSON from the remote");
    EXPECT_EQ(targets_asked(), (std::vector<std::string> { "/a.json", "/b.json" }));
}

// Unlike a failing status, a successful answer that cannot be parsed is final: the good release at
// /b.json is not asked for.
TEST_F(UpdateCheck, ABodyThatIsNotJsonEndsTheCheckAtOnce)
{
    auto result = check_for_update(
        checker_for({ serve("/a.json", { .body = "<html>oops</html>" }), serve_release("/b.json", "1.4.0") }));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("error decoding response body: ")) << result.error().text;
    EXPECT_EQ(targets_asked(), std::vector<std::string> { "/a.json" });
}

TEST_F(UpdateCheck, ABodyThatBreaksOffEndsTheCheckAtOnce)
{
    // The manifest itself is valid, so the failure comes from the cut transfer and not from its
    // contents. The error accordingly names the request and its URL instead of speaking of
    // decoding.
    auto broken = Route { .body = manifest("1.4.0", { { "linux-x86_64", package("https://example.invalid/p") } }),
        .truncate = 10 };
    auto result = check_for_update(checker_for({ serve("/a.json", broken), serve_release("/b.json", "1.4.0") }));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("error sending request for url (" + server.url("/a.json") + "): "))
        << result.error().text;
    EXPECT_EQ(targets_asked(), std::vector<std::string> { "/a.json" });
}

TEST_F(UpdateCheck, AManifestAboveOneMebibyteEndsTheCheckAtOnce)
{
    auto const release = manifest("1.4.0", { { "linux-x86_64", package(server.url("/tandrel.tar.gz")) } });
    // Trailing blanks are allowed after a JSON value, so the padded manifest stays valid and size
    // is the one thing under test.
    auto const padded = [&](std::size_t size) { return release + std::string(size - release.size(), ' '); };
    ASSERT_EQ(manifest_size_cap, 1u << 20);

    // Exactly 1048576 bytes is still accepted; the limit is inclusive.
    auto fits = check_for_update(checker_for({ serve("/fits.json", { .body = padded(manifest_size_cap) }) }));
    ASSERT_TRUE(fits) << fits.error().text;
    EXPECT_TRUE(*fits);

    // One byte over the cap must fail both when the length is announced and when the excess shows
    // up only while reading.
    for (bool announced : { true, false }) {
        SCOPED_TRACE(announced ? "with Content-Length" : "without Content-Length");
        server.clear_routes();
        auto const large = Route { .body = padded(manifest_size_cap + 1), .omit_length = !announced };
        // The log already holds earlier requests, so the count is taken relative to this point.
        // One more request means /b.json was not asked.
        auto const before = server.requests().size();
        auto result = check_for_update(checker_for({ serve("/large.json", large), serve_release("/b.json", "1.4.0") }));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text,
            "the release manifest at " + server.url("/large.json") + " is larger than 1048576 bytes");
        EXPECT_EQ(server.requests().size(), before + 1);
    }
}

// Valid JSON with a missing field is a remembered error, not a final one, so the second endpoint
// is still asked. The url and signature are present to leave the version as the sole defect.
TEST_F(UpdateCheck, AManifestWithoutVersionMovesOnAndIsTheErrorWhenNothingBetterFollows)
{
    auto const no_version =
        Route { .body = Json { { "url", "https://example.invalid/p" }, { "signature", "s" } }.dump() };
    auto result = check_for_update(checker_for({ serve("/a.json", no_version), serve("/b.json", no_version) }));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "missing field `version`");
    EXPECT_EQ(targets_asked(), (std::vector<std::string> { "/a.json", "/b.json" }));

    // A good manifest after a bad one wins and the bad one's error is forgotten.
    server.clear_routes();
    result = check_for_update(checker_for({ serve("/a.json", no_version), serve_release("/b.json", "1.4.0") }));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(*result);
}

// 204 is a definite answer of "no update". It ends the check successfully, and the newer 9.0.0 at
// the second endpoint is not looked at.
TEST_F(UpdateCheck, NoContentMeansNoUpdateWhateverComesLater)
{
    auto result =
        check_for_update(checker_for({ serve("/a.json", { .status = 204 }), serve_release("/b.json", "9.0.0") }));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_FALSE(*result);
    EXPECT_EQ(targets_asked(), std::vector<std::string> { "/a.json" });
}

TEST_F(UpdateCheck, AnInvalidPublicationDateMovesOnToTheNextEndpoint)
{
    auto const yesterday = Route { .body = Json { { "version", "1.4.0" }, { "pub_date", "yesterday" },
                                       { "platforms", { { "linux-x86_64", package("https://example.invalid/p") } } } }
                                       .dump() };
    // Alone, the bad date is the reported error. Followed by a good endpoint, below, it is
    // forgotten.
    auto result = check_for_update(checker_for({ serve("/a.json", yesterday) }));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("invalid value for `pub_date`: ")) << result.error().text;

    result = check_for_update(checker_for({ serve("/a.json", yesterday), serve_release("/b.json", "1.4.0") }));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(*result);
}

// The same version text goes into path and query. Its plus sign must become %2B in both, since a
// bare plus in a query is commonly read as a blank.
TEST_F(UpdateCheck, EndpointPlaceholdersInPathAndQuery)
{
    struct Case {
        std::string current_version;
        std::string expected_target;
    };
    for (auto const& [current_version, expected_target] : {
             Case { "1.0.0", "/update/linux/x86_64/1.0.0?v=1.0.0&kind=app" },
             Case { "1.0.0+7", "/update/linux/x86_64/1.0.0%2B7?v=1.0.0%2B7&kind=app" },
         }) {
        server.clear_routes();
        // Answers whatever target the expansion produces, so a wrong one shows up as a failed
        // comparison rather than a 404. The 204 ends the check after one request without needing a
        // manifest.
        server.set_route("*", { .status = 204 });
        auto const before = server.requests().size();
        auto endpoint =
            server.url("/update/{{target}}/{{arch}}/{{current_version}}?v={{current_version}}&kind={{bundle_type}}");
        auto result = check_for_update(checker_for({ endpoint }, current_version));
        ASSERT_TRUE(result) << result.error().text;
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, expected_target);
    }
}

// The running version is 1.0.0 throughout. Leading v's are dropped, a pre-release ranks below its
// release (1.0.0-beta.1 is no update, 1.0.1-rc.1 is), and build metadata counts: 1.0.0+1 is
// offered over 1.0.0, although semantic versioning gives it no precedence.
TEST_F(UpdateCheck, VersionsAreComparedWithPreReleaseAndBuildMetadata)
{
    struct Case {
        std::string offered;
        // Empty when the check must succeed without offering an update. Otherwise the version as
        // reported, without any leading v.
        std::optional<std::string> update_to;
    };
    for (auto const& [offered, update_to] : {
             Case { "1.2.3", "1.2.3" },
             Case { "v1.2.3", "1.2.3" },
             Case { "vv1.2.3", "1.2.3" },
             Case { "1.0.0", std::nullopt },
             Case { "v1.0.0", std::nullopt },
             Case { "0.9.9", std::nullopt },
             Case { "1.0.0-beta.1", std::nullopt },
             Case { "1.0.0+1", "1.0.0+1" },
             Case { "1.0.1-rc.1", "1.0.1-rc.1" },
         }) {
        SCOPED_TRACE(offered);
        auto result = check_for_update(checker_for({ serve_release("/latest.json", offered) }));
        ASSERT_TRUE(result) << result.error().text;
        ASSERT_EQ(result->has_value(), update_to.has_value());
        if (update_to) {
            EXPECT_EQ((*result)->version, *update_to);
        }
    }
}

// The more specific key, linux-x86_64-app, is looked up before linux-x86_64. A top-level url and
// signature serve any platform, but count only when the manifest has no `platforms` object.
TEST_F(UpdateCheck, PlatformSelection)
{
    struct Case {
        char const* name;
        std::string manifest;
        std::optional<std::string> download_path;  // none: the check fails
    };
    auto const url = [&](char const* path) { return server.url(path); };
    Case const cases[] = {
        { "only the key without package kind", manifest("2.0.0", { { "linux-x86_64", package(url("/plain")) } }),
            "/plain" },
        { "the key with package kind wins",
            manifest(
                "2.0.0", { { "linux-x86_64", package(url("/plain")) }, { "linux-x86_64-app", package(url("/app")) } }),
            "/app" },
        { "other platforms only", manifest("2.0.0", { { "darwin-x86_64", package(url("/mac")) } }), std::nullopt },
        { "the top-level pair is ignored when platforms are given",
            Json { { "version", "2.0.0" }, { "url", url("/top") }, { "signature", "top" },
                { "platforms", { { "linux-x86_64", package(url("/plain")) } } } }
                .dump(),
            "/plain" },
        { "one package for every platform",
            Json { { "version", "2.0.0" }, { "url", url("/top") }, { "signature", "top" } }.dump(), "/top" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto result = check_for_update(checker_for({ serve("/latest.json", { .body = test.manifest }) }));
        if (!test.download_path) {
            ASSERT_FALSE(result);
            // The message lists the keys in the order they are tried.
            EXPECT_EQ(result.error().text,
                "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the response "
                "`platforms` object");
            continue;
        }
        ASSERT_TRUE(result) << result.error().text;
        ASSERT_TRUE(*result);
        EXPECT_EQ((*result)->download_url.href(), url(test.download_path->c_str()));
    }
}

// The offered version equals the running one, so there would be no update anyway. The error shows
// that the platform is looked up before the versions decide.
TEST_F(UpdateCheck, AMissingPlatformFailsEvenWithoutANewerRelease)
{
    auto body = manifest("1.0.0", { { "darwin-x86_64", package("https://example.invalid/mac") } });
    auto result = check_for_update(checker_for({ serve("/latest.json", { .body = body }) }));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("None of the fallback platforms ")) << result.error().text;
}

// The override fills the {{target}} placeholder, so /update/custom-target.json is requested, and
// it is also the one key looked up. The record's target takes the same value.
TEST_F(UpdateCheck, ATargetOverrideLooksUpOnlyThatKey)
{
    auto endpoint = server.url("/update/{{target}}.json");
    server.set_route("/update/custom-target.json",
        { .body = manifest("2.0.0",
              { { "linux-x86_64", package(server.url("/plain")) },
                  { "custom-target", package(server.url("/custom")) } }) });
    auto checker = checker_for({ endpoint });
    checker.target_override = "custom-target";
    auto result = check_for_update(checker);
    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->download_url.href(), server.url("/custom"));
    EXPECT_EQ((*result)->target, "custom-target");

    // The manifest has a linux-x86_64 entry, yet the check fails: with an override there is no
    // fallback to the usual keys, and the error names the single key.
    checker.target_override = "missing";
    server.set_route(
        "/update/missing.json", { .body = manifest("2.0.0", { { "linux-x86_64", package(server.url("/plain")) } }) });
    result = check_for_update(checker);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "the platform `missing` was not found in the response `platforms` object");
}

TEST_F(UpdateCheck, ACustomComparisonDecides)
{
    auto checker = checker_for({ serve_release("/latest.json", "0.1.0") });
    // Replaces the default ordering entirely. 0.1.0 is older than the running 1.0.0 but is
    // offered, because the function returns true for major version 0.
    checker.version_comparison = [](SemanticVersion const&, ReleaseManifest const& release) {
        return release.version.major == 0;
    };
    auto result = check_for_update(checker);
    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->version, "0.1.0");
}

// Each step repairs the cause of the failure before it, so the next check in make_update_checker
// is the one that fails.
TEST(MakeUpdateChecker, Failures)
{
    UpdaterConfig config;
    auto empty = make_update_checker(config, "1.0.0", "/opt/tandrel/tandrel-desktop", linux_profile());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text, "Updater does not have any endpoints set.");

    config.endpoints.push_back(weburl::parse("https://updates.example/latest.json").value());
    // The empty second field of the profile is the architecture.
    auto no_arch = make_update_checker(config, "1.0.0", "/opt/tandrel/tandrel-desktop", { "linux", "", "app" });
    ASSERT_FALSE(no_arch);
    EXPECT_EQ(no_arch.error().text,
        "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");

    // A bare file name has no folder to install into.
    auto no_location = make_update_checker(config, "1.0.0", "tandrel-desktop", linux_profile());
    ASSERT_FALSE(no_location);
    EXPECT_EQ(no_location.error().text, "Failed to determine updater package extract path.");

    // On macOS the install location is the enclosing .app bundle, three levels above the
    // executable, rather than the executable's own folder.
    auto bundle = make_update_checker(
        config, "1.0.0", "/Applications/Tandrel.app/Contents/MacOS/tandrel-desktop", macos_profile());
    ASSERT_TRUE(bundle) << bundle.error().text;
    EXPECT_EQ(bundle->install_location, "/Applications/Tandrel.app");
    EXPECT_EQ(bundle->os_name, "darwin");
}

// Parsing a URL percent-encodes braces in the path but leaves them in the query, so both spellings
// of a placeholder must be replaced. The version also checks byte-wise escaping: plus gives %2B,
// 0x7f gives %7F, and the two UTF-8 bytes of é give %C3%A9.
TEST(EndpointTemplate, ReplacesBothPlaceholderForms)
{
    EXPECT_EQ(expand_endpoint_template(
                  "https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D"
                  "?t={{target}}&a={{arch}}&v={{current_version}}&k={{bundle_type}}",
                  "1.0.0+b\x7f\xc3\xa9", "linux", "x86_64", "app"),
        "https://h/linux/x86_64/1.0.0%2Bb%7F%C3%A9/app?t=linux&a=x86_64&v=1.0.0%2Bb%7F%C3%A9&k=app");
}

}
}
