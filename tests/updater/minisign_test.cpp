// Signature checks against keys and signatures made by the minisign tool itself.

#include <updater/minisign.h>

#include <gtest/gtest.h>

#include <https_test_server.h>

#include "package_test_support.h"

namespace updater::testing {
namespace {

// Runs verify_package_signature on keys and signatures that the minisign tool makes once for the
// whole suite, and compares its error texts with the constants here. Keys and signatures travel as
// base64 of a whole text file, whose key and signature lines are base64 again. The helpers
// therefore decode twice to reach the bytes and encode twice after changing them, which lets a
// test alter one field of a genuine file and leave the rest valid. The last test checks
// decode_base64 alone, without the tool or the fixture.
constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view unsupported_algorithm = "This signature algorithm is not supported by this implementation";
constexpr std::string_view different_key = "The signature was created with a different key than the one provided";
constexpr std::string_view verification_failed = "The signature verification failed";

std::span<char const> bytes_of(std::string const& text) { return { text.data(), text.size() }; }

// Text that is not base64 gives an empty string, just as empty text does, so a caller cannot tell
// the two apart.
std::string decode_text(std::string_view base64)
{
    auto bytes = decode_base64(base64);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Rewrites one line (0-based) of a minisign file given as base64.
std::string with_line(std::string_view file_base64, std::size_t index, std::string const& line)
{
    std::istringstream in(decode_text(file_base64));
    std::string out, current;
    // getline drops the line end, so it is put back after each line. An index past the last line
    // replaces nothing.
    for (std::size_t i = 0; std::getline(in, current); ++i)
        out += (i == index ? line : current) + "\n";
    return encode_base64(out);
}

std::string line_of(std::string_view file_base64, std::size_t index)
{
    std::istringstream in(decode_text(file_base64));
    std::string current;
    for (std::size_t i = 0; std::getline(in, current); ++i) {
        if (i == index)
            return current;
    }
    return {};
}

// A base64 line of a minisign file with some of its decoded bytes replaced.
std::string patched_base64_line(std::string const& line, std::size_t offset, std::string_view replacement)
{
    auto bytes = decode_text(line);
    // As many bytes are removed as are put in, so a patched field keeps the decoded length and a
    // length check cannot be what refuses it.
    bytes.replace(offset, replacement.size(), replacement);
    return encode_base64(bytes);
}

// The key pairs, data and signatures are shared by all tests of the fixture, so a test must change
// a copy and never the members themselves.
class MinisignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TemporaryDirectory;
        auto publisher = generate_minisign_key(folder->path(), "publisher");
        auto stranger = generate_minisign_key(folder->path(), "stranger");
        // A failed assertion returns from here, before the empty optionals are dereferenced below.
        ASSERT_TRUE(publisher && stranger) << "minisign -G failed";
        publisher_pubkey = publisher->pubkey_setting();
        stranger_pubkey = stranger->pubkey_setting();

        data = "a package, or anything else worth signing\n";
        auto const file = folder->path() / "package.tar.gz";
        write_file(file, data);
        // Both calls name the same .minisig file, so the first signature has to be read into its
        // string before the second is made. A failed run becomes an empty string, which the
        // assertion below catches.
        prehashed_signature = sign_with_minisign(*publisher, file, SignatureAlgorithm::Prehashed).value_or("");
        legacy_signature = sign_with_minisign(*publisher, file, SignatureAlgorithm::Legacy).value_or("");
        ASSERT_FALSE(prehashed_signature.empty() || legacy_signature.empty()) << "minisign -S failed";
    }
    static void TearDownTestSuite() { delete folder; }

    static inline TemporaryDirectory* folder = nullptr;
    static inline std::string publisher_pubkey, stranger_pubkey, data, prehashed_signature, legacy_signature;
};

TEST_F(MinisignTest, BothAlgorithmsVerifyTheSignedDataAndNothingElse)
{
    for (auto const& signature : { prehashed_signature, legacy_signature }) {
        // Four base64 characters cover the two algorithm bytes and the first byte of the key id:
        // "ED" shows as RU and "Ed" as RW, which tells the two rounds apart in a failure.
        SCOPED_TRACE(line_of(signature, 1).substr(0, 4));
        EXPECT_TRUE(verify_package_signature(bytes_of(data), signature, publisher_pubkey));

        auto altered = data;
        // Flips the lowest bit of the fourth byte, turning the first "a" of "package" into a
        // backtick; the length stays the same.
        altered[3] ^= 1;
        auto result = verify_package_signature(bytes_of(altered), signature, publisher_pubkey);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, verification_failed);

        auto longer = data + "x";
        EXPECT_FALSE(verify_package_signature(bytes_of(longer), signature, publisher_pubkey));
    }
    // The tool's default is the prehashed form; the legacy flag gives the other.
    EXPECT_EQ(decode_text(line_of(prehashed_signature, 1)).substr(0, 2), "ED");
    EXPECT_EQ(decode_text(line_of(legacy_signature, 1)).substr(0, 2), "Ed");
}

TEST_F(MinisignTest, SignatureOfAnotherKeyIsRefusedByKeyId)
{
    // The signature file names the publisher's key id, so a mismatch gets its own message instead
    // of a failed verification.
    auto result = verify_package_signature(bytes_of(data), prehashed_signature, stranger_pubkey);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, different_key);

    // Same key id, another key: only the Ed25519 check can tell.
    auto const stranger_key = line_of(stranger_pubkey, 1);
    // A key line decodes to 2 algorithm bytes, 8 bytes of key id and 32 bytes of key, so the id is
    // bytes 2 to 9. Written over the stranger's id, it gets the impostor past the id comparison.
    auto const publisher_id = decode_text(line_of(publisher_pubkey, 1)).substr(2, 8);
    auto const impostor = with_line(stranger_pubkey, 1, patched_base64_line(stranger_key, 2, publisher_id));
    result = verify_package_signature(bytes_of(data), prehashed_signature, impostor);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, verification_failed);
}

TEST_F(MinisignTest, GlobalSignatureCoversTheTrustedComment)
{
    // The new line keeps the "trusted comment: " start, so it is well formed, and the signature of
    // the data still matches. Only the global signature can expose the change.
    auto const forged = with_line(prehashed_signature, 2, "trusted comment: a different release");
    auto result = verify_package_signature(bytes_of(data), forged, publisher_pubkey);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, verification_failed);

    // Swapping the global signature for one over other content fails too.
    auto const swapped = with_line(prehashed_signature, 3, line_of(legacy_signature, 3));
    EXPECT_FALSE(verify_package_signature(bytes_of(data), swapped, publisher_pubkey));
}

TEST_F(MinisignTest, MalformedKeysAndSignaturesGiveTheirMessages)
{
    auto const key_line = line_of(publisher_pubkey, 1);
    auto const signature_line = line_of(prehashed_signature, 1);
    // Each case spoils either the signature or the key and leaves the other valid, so the expected
    // message can only come from the spoiled one.
    struct Case {
        char const* name;
        std::string signature;
        std::string pubkey;
        std::string_view message;
    };
    // A key line must decode to 42 bytes and a signature line to 74, so the wrong lengths tried
    // are 43 and 73. Empty input is valid base64 and therefore gets the encoding message, not the
    // one for bad base64.
    Case const cases[] = {
        { "empty key", prehashed_signature, "", invalid_encoding },
        { "key without its key line", prehashed_signature, encode_base64("untrusted comment: key\n"),
            invalid_encoding },
        { "key line of the wrong length", prehashed_signature,
            with_line(publisher_pubkey, 1, encode_base64(decode_text(key_line) + "x")), invalid_encoding },
        { "key line that is not base64", prehashed_signature, with_line(publisher_pubkey, 1, "RW!!"),
            invalid_encoding },
        { "key of another algorithm", prehashed_signature,
            with_line(publisher_pubkey, 1, patched_base64_line(key_line, 0, "Xd")), unsupported_algorithm },
        { "signature of another algorithm",
            with_line(prehashed_signature, 1, patched_base64_line(signature_line, 0, "EX")), publisher_pubkey,
            unsupported_algorithm },
        { "signature line of the wrong length",
            with_line(prehashed_signature, 1, encode_base64(decode_text(signature_line).substr(0, 73))),
            publisher_pubkey, invalid_encoding },
        { "trusted comment without its start", with_line(prehashed_signature, 2, "comment: tandrel test release"),
            publisher_pubkey, invalid_encoding },
        { "global signature missing", encode_base64(decode_text(prehashed_signature).substr(0, 120)), publisher_pubkey,
            invalid_encoding },
        { "empty signature", "", publisher_pubkey, invalid_encoding },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto result = verify_package_signature(bytes_of(data), test.signature, test.pubkey);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, test.message);
    }
}

TEST_F(MinisignTest, TextsThatAreNotBase64OrNotUtf8AreReportedAsSuch)
{
    auto result = verify_package_signature(bytes_of(data), "not base64 at all", publisher_pubkey);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("Invalid base64 text: ")) << result.error().text;

    // The byte e9 is a Latin-1 letter, but in UTF-8 it would need continuation bytes after it. The
    // base64 is valid, so only the check of the decoded text can refuse this.
    auto const latin1 = encode_base64("untrusted comment: caf\xe9\n");
    result = verify_package_signature(bytes_of(data), latin1, publisher_pubkey);
    ASSERT_FALSE(result);
    // The message quotes the base64 text as it was passed in, not the undecodable bytes.
    EXPECT_TRUE(result.error().text.starts_with("Could not decode the signature \"" + latin1 + "\""))
        << result.error().text;
    EXPECT_NE(result.error().text.find(".sig"), std::string::npos);

    // The key is decoded first, and its own text is the one shown.
    result = verify_package_signature(bytes_of(data), "not base64 at all", latin1);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("Could not decode the signature \"" + latin1 + "\""))
        << result.error().text;
}

TEST(Base64Test, StandardAlphabetWithPaddingOnly)
{
    EXPECT_EQ(decode_base64("aGk=").value(), (std::vector<std::uint8_t> { 'h', 'i' }));
    EXPECT_EQ(decode_base64("").value(), std::vector<std::uint8_t> {});
    // In order: padding left out, padding before the last character, the URL alphabet's "-" and
    // "_", a trailing line end, and more data after the padding.
    for (std::string_view bad : { "aGk", "aG=k", "a-_k", "aGk=\n", "aGk=aGk=" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decode_base64(bad));
    }
}

}
}
