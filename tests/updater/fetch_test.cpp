// Downloading and verifying packages from a local HTTPS server, with packages
// signed by the minisign tool, and the whole fetch-and-install path.

#include "fetch_fixture.h"

namespace updater::testing {
namespace {

TEST_F(FetchTest, DownloadsTheVerifiedPackageAndReportsProgress)
{
    // Large enough to arrive in several pieces.
    auto big = release("1.1.0");
    std::string noise(3 << 20, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The noise adds 3 MiB of varied bytes, because a run of equal bytes would compress to almost
    // nothing and the package could arrive in one piece.
    big.push_back(file_entry("tandrel-desktop-1.1.0/data", noise));
    package = make_package(big);
    write_file(package_file, std::string(package.begin(), package.end()));
    // SetUp signed the small package; the file now has other bytes and needs a new signature.
    record.signature = sign();

    std::size_t chunks = 0, received = 0, finishes = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    auto result = fetch_package(
        record,
        [&](std::size_t length, std::optional<std::uint64_t> total) {
            ++chunks;
            received += length;
            totals.push_back(total);
            // The finish callback may only come after the last piece, so its count must still be
            // zero whenever a piece is reported.
            EXPECT_EQ(finishes, 0u);
        },
        [&] { ++finishes; });
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, package);
    EXPECT_GT(chunks, 1u);
    // The lengths add up to the package size, which shows that each call reports the size of its
    // own piece and not a running sum.
    EXPECT_EQ(received, package.size());
    for (auto const& total : totals)
        EXPECT_EQ(total, package.size());
    EXPECT_EQ(finishes, 1u);

    auto const requests = server.requests();
    // The whole fetch is one GET, with no request beforehand to ask for the size.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // This is the Accept header sent when the record brings none; the next test covers a record
    // that has its own.
    EXPECT_EQ(requests[0].headers.at("accept"), "application/octet-stream");
}

TEST_F(FetchTest, WithoutContentLengthTheTotalIsUnknownAndOwnAcceptIsKept)
{
    auto route = file_route(package_file);
    route.omit_length = true;
    server.set_route("/download/package.tar.gz", route);
    // The name is given in lower case, and the value must reach the server in place of the default
    // application/octet-stream.
    record.request.headers.emplace("accept", "application/gzip");

    std::vector<std::optional<std::uint64_t>> totals;
    auto result =
        fetch_package(record, [&](std::size_t, std::optional<std::uint64_t> total) { totals.push_back(total); }, {});
    ASSERT_TRUE(result) << result.error().text;
    // Without this check the loop below would pass even if no progress had been reported.
    ASSERT_FALSE(totals.empty());
    for (auto const& total : totals)
        EXPECT_EQ(total, std::nullopt);
    EXPECT_EQ(server.requests().at(0).headers.at("accept"), "application/gzip");
}

// Two kinds of failure are told apart: a complete answer with an error status, and a transfer that
// breaks off. Neither may call the finish callback, since a caller would take that as a completed
// download.
TEST_F(FetchTest, FailedDownloadsReportTheStatusOrTheClientsMessage)
{
    // No route is set for this path, so the server answers 404.
    record.download_url = weburl::parse(server.url("/download/missing.tar.gz")).value();
    bool finished = false;
    auto result = fetch_package(record, {}, [&] { finished = true; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "`Download request failed with status: 404 Not Found`");
    EXPECT_FALSE(finished);

    auto route = file_route(package_file);
    // The server sends only half of the body, so the status is fine and the failure shows up
    // during the transfer. Only the start of the message is compared, because the rest is the
    // client's own wording.
    route.truncate = package.size() / 2;
    server.set_route("/download/cut.tar.gz", route);
    record.download_url = weburl::parse(server.url("/download/cut.tar.gz")).value();
    result = fetch_package(record, {}, [&] { finished = true; });
    ASSERT_FALSE(result);
    EXPECT_TRUE(
        result.error().text.starts_with("error sending request for url (" + server.url("/download/cut.tar.gz") + "): "))
        << result.error().text;
    EXPECT_FALSE(finished);
}

// The plain server has a working route for the package, so a request would succeed and be logged.
// The empty request log therefore shows that the URL was refused before any connection was used.
TEST_F(FetchTest, APackageUrlThatIsNotHttpsIsNeverAsked)
{
    HttpsTestServer plain(HttpsTestServer::Transport::PlainHttp);
    plain.set_route("/download/package.tar.gz", file_route(package_file));
    record.download_url = weburl::parse(plain.url("/download/package.tar.gz")).value();
    auto result = fetch_and_install(record, {}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
        "The update package URL must use a secure protocol like `https`: " + plain.url("/download/package.tar.gz"));
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.0.0");
}

TEST_F(FetchTest, APackageAboveTheBuildsCapIsRefused)
{
    // The build setting counts in units of 1 << 20 bytes, so a setting of 1 gives 1048576. The
    // cast comes before the shift so that the shift is done in 64 bits and a large setting does
    // not overflow an int.
    EXPECT_EQ(package_size_cap, std::uint64_t(TANDREL_UPDATER_MAX_PACKAGE_MB) << 20);
    // With a Content-Length the size is known from the head; without one the client can only find
    // out by counting what arrives. Both ways must end in the same error.
    for (bool announced : { true, false }) {
        SCOPED_TRACE(announced ? "with Content-Length" : "without Content-Length");
        auto route = file_route(package_file);
        route.omit_length = !announced;
        server.set_route("/download/package.tar.gz", route);
        // One byte less than the package is the tightest cap that must refuse it. Together with
        // the exact size further down, this pins the limit as inclusive.
        record.request.limits.max_package_bytes = package.size() - 1;
        std::size_t received = 0;
        auto result =
            fetch_package(record, [&](std::size_t length, std::optional<std::uint64_t>) { received += length; }, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text,
            "the update package is larger than the " + std::to_string(package.size() - 1)
                + " bytes this build accepts");
        // The progress callback must not have been told of the complete package, even when the
        // excess is found only while counting.
        EXPECT_LT(received, package.size());

        record.request.limits.max_package_bytes = package.size();
        auto exact = fetch_package(record, {}, {});
        EXPECT_TRUE(exact) << exact.error().text;
    }
}

// Each case breaks one thing about the package, the signature or the key, and goes through
// fetch_and_install so that the installed folder can be checked as well as the error.
TEST_F(FetchTest, PackagesThatDoNotVerifyNeverReachTheDisk)
{
    auto altered = package;
    // Flipping one bit in the middle keeps the length the same, so nothing but the signature check
    // can notice the change.
    altered[altered.size() / 2] ^= 1;
    auto const altered_file = folder.path() / "altered.tar.gz";
    write_file(altered_file, std::string(altered.begin(), altered.end()));
    server.set_route("/download/altered.tar.gz", file_route(altered_file));

    auto const legacy = sign(SignatureAlgorithm::Legacy);
    // The text is valid base64, but the bytes ff and fe cannot occur in UTF-8. Decoding thus
    // succeeds and the next step, reading the result as text, has to fail.
    auto const non_utf8 = encode_base64("untrusted comment: \xff\xfe\n");
    struct Case {
        char const* name;
        std::string path;
        std::string signature;
        std::string pubkey;
        std::string text;
        bool whole_text;  // false: the text only starts so
    };
    std::string const good = record.signature, key = record.pubkey;
    Case const cases[] = {
        { "another key", "/download/package.tar.gz", good, stranger_key.pubkey_setting(),
            "The signature was created with a different key than the one provided", true },
        { "altered package", "/download/altered.tar.gz", good, key, "The signature verification failed", true },
        { "altered package, legacy signature", "/download/altered.tar.gz", legacy, key,
            "The signature verification failed", true },
        { "signature not base64", "/download/package.tar.gz", "%%% not base64 %%%", key,
            "Invalid base64 text: unexpected character", false },
        // The signature that could not be read is shown.
        { "signature not UTF-8", "/download/package.tar.gz", non_utf8, key,
            "Could not decode the signature \"" + non_utf8 + "\"", false },
        { "empty key", "/download/package.tar.gz", good, "", "Invalid encoding in minisign data", true },
    };
    auto const before = read_file(bundle / "VERSION");
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case changes a copy, so the record with the good signature and key stays intact for
        // the next one.
        auto attempt = record;
        attempt.download_url = weburl::parse(server.url(test.path)).value();
        attempt.signature = test.signature;
        attempt.pubkey = test.pubkey;
        auto result = fetch_and_install(attempt, {}, {});
        ASSERT_FALSE(result);
        // The kind separates these failures from a cancellation, which the client reports as
        // Kind::Cancelled.
        EXPECT_EQ(result.error().kind, UpdateError::Kind::Failed);
        if (test.whole_text) {
            EXPECT_EQ(result.error().text, test.text);
        } else {
            EXPECT_TRUE(result.error().text.starts_with(test.text)) << result.error().text;
        }
        EXPECT_EQ(read_file(bundle / "VERSION"), before);
    }
}

// Whoever controls the update endpoint may offer any package the publisher
// ever signed; one signed for another version, or for none, is refused.
TEST_F(FetchTest, APackageSignedForAnotherVersionIsRefused)
{
    // All signatures here are made with the publisher's key over the very package that is served.
    // Only the comment signed along with it differs, so the refusal must come from comparing
    // versions.
    struct Case {
        char const* name;
        std::string comment;
        std::string text;
    };
    // The second comment does contain "1.1.0", but as loose text and not in the form
    // release_comment writes, so it counts as naming no version.
    Case const cases[] = {
        { "an older release", release_comment("1.0.0"),
            "the package's signature names version 1.0.0, not the offered version 1.1.0" },
        { "no version named", "tandrel-desktop 1.1.0 linux-x86_64",
            "the package's signature names no version, so it cannot be the offered version 1.1.0" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        record.signature = sign(SignatureAlgorithm::Prehashed, test.comment);
        auto result = fetch_and_install(record, {}, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, test.text);
        EXPECT_EQ(read_file(bundle / "VERSION"), "1.0.0");
        // Refused before anything was written beside the folder.
        std::vector<fs::path> beside;
        // An install that unpacked first and checked later could leave a folder or file next to
        // the application folder; the listing must hold that folder alone.
        for (auto const& entry : fs::directory_iterator(bundle.parent_path()))
            beside.push_back(entry.path());
        EXPECT_EQ(beside, std::vector<fs::path> { bundle });
    }
}

TEST_F(FetchTest, FetchAndInstallReplacesTheApplicationFolder)
{
    for (auto algorithm : { SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy }) {
        // The first round leaves 1.1.0 in the folder. Without this reset the second round could
        // pass on the result of the first.
        write_file(bundle / "VERSION", "1.0.0");
        record.signature = sign(algorithm);
        auto result = fetch_and_install(record, {}, {});
        ASSERT_TRUE(result) << result.error().text;
        // The new release lands at the old path: the folder keeps its name tandrel-desktop-1.0.0
        // although its content is now 1.1.0.
        EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
        EXPECT_EQ(read_file(bundle / "tandrel-desktop"), "binary 1.1.0");
    }
}

// A single leading plus and leading zeros are accepted, while spaces, a minus, hexadecimal and
// exponents are not. 18446744073709551615 is the largest value 64 bits can hold, so one more must
// give no length instead of wrapping round to 0. The last case has digits followed by bytes
// outside ASCII, which must not be skipped or cut off.
TEST(ContentLengthTest, OnlyAPlainDecimalNumberCounts)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> length;
    };
    Case const cases[] = {
        { "0", 0 },
        { "1234", 1234 },
        { "+1234", 1234 },
        { "0001", 1 },
        { "18446744073709551615", UINT64_MAX },
        { "18446744073709551616", std::nullopt },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "++1", std::nullopt },
        { "-1", std::nullopt },
        { " 12", std::nullopt },
        { "12 ", std::nullopt },
        { "1\t2", std::nullopt },
        { "0x10", std::nullopt },
        { "1e3", std::nullopt },
        { "12\xc2\xb3", std::nullopt },
    };
    for (auto const& test : cases)
        EXPECT_EQ(parse_content_length(test.text), test.length) << test.text;
}

}
}
