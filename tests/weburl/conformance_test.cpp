// Runs the Web Platform Tests URL data files as they are, case by case, and
// prints per file how many cases passed, failed and were skipped.
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <weburl/percent_encoding.h>
#include <weburl/url.h>

namespace {

using nlohmann::json;

// Every case that is not run, with the reason. Keyed by file and input.
// Besides these, IdnaTestV2.json has two cases with lone UTF-16 surrogates
// (no UTF-8 form), and percent-encoding.json's legacy-encoding columns do not
// apply: this library only encodes as UTF-8.
std::map<std::pair<std::string, std::string>, std::string> const skipped_cases = {
    { { "IdnaTestV2.json", "" },
        "an empty host cannot be put into a URL, and the URL Standard's domain-to-ASCII fails on it by design" },
    { { "IdnaTestV2.json",
          "\U00032931"
          "20.\u97F3.\uA866"
          "1." },
        "U+32931 was assigned in Unicode 17; ICU 72 knows Unicode 15.0" },
    { { "IdnaTestV2.json",
          "\U00032B9A"
          "9\uA369\u17D3.ss" },
        "U+32B9A was assigned in Unicode 17; ICU 72 knows Unicode 15.0" },
    { { "IdnaTestV2.json",
          "\U00032B9A"
          "9\uA369\u17D3.SS" },
        "U+32B9A was assigned in Unicode 17; ICU 72 knows Unicode 15.0" },
};

// Loads JSON case files, runs their inputs through weburl and compares the results with the
// recorded outputs. Each test reads its file, drops entries that are not objects, consults the
// skip table, and builds a problem text for a case; an empty text counts as a pass. Mismatches are
// reported without stopping the loop, so the tally printed at the end covers the whole file. The
// IDNA test reads its file itself because the raw text must be altered before JSON parsing.
json read_data_file(std::string const& name)
{
    std::ifstream file(std::string(TANDREL_TESTDATA_DIR) + "/" + name);
    // A null value is not an array, so the caller's is_array() assertion reports the missing file.
    if (!file)
        return nullptr;
    // With exceptions off, bad JSON gives a discarded value, which fails the same is_array()
    // check.
    return json::parse(file, nullptr, false);
}

// Counts for one data file. The unit is a case, except in PercentEncoding, where each encoding
// column of a case counts separately.
struct Tally {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

void print_tally(std::string const& file, Tally const& tally)
{
    std::printf("%s: %d passed, %d failed, %d skipped\n", file.c_str(), tally.passed, tally.failed, tally.skipped);
}

// Looks up the exact file and input pair, so an empty input is skipped for IdnaTestV2.json but
// still runs for the other files. A hit is also printed and counted here, so the caller must only
// continue and not count it again.
bool is_skipped(std::string const& file, std::string const& input, Tally& tally)
{
    auto skipped = skipped_cases.find({ file, input });
    if (skipped == skipped_cases.end())
        return false;
    std::printf("%s: skipped %s: %s\n", file.c_str(), json(input).dump().c_str(), skipped->second.c_str());
    ++tally.skipped;
    return true;
}

std::string describe(json const& test_case) { return test_case.dump(-1, ' ', true, json::error_handler_t::replace); }

// Compares every getter the case lists; returns the mismatches.
std::string compare_getters(weburl::Url const& url, json const& expected)
{
    std::pair<char const*, std::string> const actual[] = {
        { "href", url.href() },
        { "origin", url.origin_text() },
        { "protocol", url.protocol() },
        { "username", url.username },
        { "password", url.password },
        { "host", url.host_and_port() },
        { "hostname", url.hostname() },
        { "port", url.port_text() },
        { "pathname", url.pathname() },
        { "search", url.search() },
        { "hash", url.hash() },
    };
    std::string mismatches;
    for (auto const& [getter, value] : actual) {
        // A getter the case does not list is not checked, so a record without "origin" passes
        // whatever the origin is.
        if (expected.contains(getter) && expected[getter].get<std::string>() != value)
            mismatches += std::string(getter) + " is \"" + value + "\", expected \""
                + expected[getter].get<std::string>() + "\"; ";
    }
    return mismatches;
}

TEST(UrlConformance, UrlTestData)
{
    auto const file = "urltestdata.json";
    auto data = read_data_file(file);
    ASSERT_TRUE(data.is_array()) << "cannot read " << file;
    Tally tally;
    for (auto const& test_case : data) {
        // Entries that are not objects carry no test and stay out of the tally.
        if (!test_case.is_object())
            continue;
        auto input = test_case["input"].get<std::string>();
        if (is_skipped(file, input, tally))
            continue;
        base::Expected<weburl::Url, weburl::ParseError> url;
        // The record is const, so [] needs the "base" key to exist; a value that is not a string,
        // such as null, means parsing without a base.
        if (test_case["base"].is_string())
            url = weburl::parse(input, test_case["base"].get<std::string>());
        else
            url = weburl::parse(input);

        std::string problem;
        // Records that expect success may leave "failure" out, hence the default of false.
        if (test_case.value("failure", false)) {
            if (url)
                problem = "parsed to " + url->href() + ", expected failure";
        } else if (!url) {
            problem = "failed with \"" + url.error().description + "\"";
        } else {
            problem = compare_getters(*url, test_case);
            // The serialisation must read back as the same URL.
            if (problem.empty()) {
                auto reparsed = weburl::parse(url->href());
                if (!reparsed || reparsed->href() != url->href())
                    problem = "href does not parse back to itself";
            }
        }
        if (problem.empty()) {
            ++tally.passed;
        } else {
            ++tally.failed;
            // ADD_FAILURE is not fatal, so the remaining cases still run and are counted.
            ADD_FAILURE() << describe(test_case) << ": " << problem;
        }
    }
    print_tally(file, tally);
}

// The host a URL gets for the given host text, run the same way as the
// toascii cases in WPT: through the URL parser.
TEST(UrlConformance, ToAscii)
{
    auto const file = "toascii.json";
    auto data = read_data_file(file);
    ASSERT_TRUE(data.is_array()) << "cannot read " << file;
    Tally tally;
    for (auto const& test_case : data) {
        if (!test_case.is_object())
            continue;
        auto input = test_case["input"].get<std::string>();
        if (is_skipped(file, input, tally))
            continue;
        // The fixed "/x" path shows whether the input stayed within the host: "a/b" would give
        // host "a" and path "/b/x".
        auto url = weburl::parse("https://" + input + "/x");
        std::string problem;
        if (test_case["output"].is_null()) {
            if (url)
                problem = "parsed to host " + url->host_and_port() + ", expected failure";
        } else if (!url) {
            problem = "failed with \"" + url.error().description + "\"";
        } else {
            auto expected = test_case["output"].get<std::string>();
            // Requiring both forms to equal the expected text also rules out a port: for "a:8080"
            // they would be "a:8080" and "a", which cannot both match.
            if (url->host_and_port() != expected || url->hostname() != expected || url->pathname() != "/x")
                problem = "host is " + url->host_and_port() + ", expected " + expected;
        }
        if (problem.empty()) {
            ++tally.passed;
        } else {
            ++tally.failed;
            ADD_FAILURE() << describe(test_case) << ": " << problem;
        }
    }
    print_tally(file, tally);
}

// A lone UTF-16 surrogate escape has no UTF-8 form; this marks the cases that
// hold one, so that the JSON reader accepts the file.
constexpr std::string_view lone_surrogate_marker = "<lone surrogate>";

// Works on the raw JSON text, before parsing, in one pass from left to right. The order of the
// branches matters: escaped backslashes first, then full pairs, and only then single surrogates,
// or the halves of a valid pair would be marked.
std::string mark_lone_surrogates(std::string const& text)
{
    auto surrogate_at = [&](std::size_t i, char low, char high) {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u' || std::tolower(text[i + 2]) != 'd')
            return false;
        char third = static_cast<char>(std::tolower(text[i + 3]));
        return third >= low && third <= high;
    };
    std::string output;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            output += "\\\\";
            ++i;
        } else if (surrogate_at(i, '8', 'b') && surrogate_at(i + 6, 'c', 'f')) {
            output.append(text, i, 12);
            i += 11;
        } else if (surrogate_at(i, '8', 'f')) {
            output += lone_surrogate_marker;
            i += 5;
        } else {
            output += text[i];
        }
    }
    return output;
}

// UTS #46 cases, run through the URL parser's host handling as WPT does.
TEST(UrlConformance, IdnaTestV2)
{
    auto const file = "IdnaTestV2.json";
    std::ifstream stream(std::string(TANDREL_TESTDATA_DIR) + "/" + file);
    ASSERT_TRUE(stream) << "cannot read " << file;
    std::string text((std::istreambuf_iterator<char>(stream)), {});
    Tally tally;
    auto data = json::parse(mark_lone_surrogates(text), nullptr, false);
    ASSERT_TRUE(data.is_array()) << file << " is not valid JSON";
    for (auto const& test_case : data) {
        if (!test_case.is_object())
            continue;
        auto input = test_case["input"].get<std::string>();
        // is_skipped counts its own hits and short-circuits the rest. For a marked input the
        // increment inside the condition does the counting, and its nonzero result makes the
        // condition true.
        if (is_skipped(file, input, tally)
            || (input.find(lone_surrogate_marker) != std::string::npos && ++tally.skipped))
            continue;
        // As in ToAscii, the input becomes the host of a URL, but here only the hostname is
        // compared, not the port or path.
        auto result = weburl::parse("https://" + input + "/x");
        std::string problem;
        if (test_case["output"].is_null()) {
            if (result)
                problem = "gave " + result->hostname() + ", expected failure";
        } else if (!result) {
            problem = "failed with \"" + result.error().description + "\"";
        } else if (result->hostname() != test_case["output"].get<std::string>()) {
            problem = "gave " + result->hostname();
        }
        if (problem.empty()) {
            ++tally.passed;
        } else {
            ++tally.failed;
            ADD_FAILURE() << describe(test_case) << ": " << problem;
        }
    }
    print_tally(file, tally);
}

// Only the UTF-8 column applies: this library encodes everything as UTF-8.
TEST(UrlConformance, PercentEncoding)
{
    auto const file = "percent-encoding.json";
    auto data = read_data_file(file);
    ASSERT_TRUE(data.is_array()) << "cannot read " << file;
    Tally tally;
    for (auto const& test_case : data) {
        if (!test_case.is_object())
            continue;
        auto input = test_case["input"].get<std::string>();
        auto const& outputs = test_case["output"];
        for (auto const& [encoding, expected] : outputs.items()) {
            // Each other encoding adds one to the skipped count, so the tally can exceed the
            // number of cases.
            if (encoding != "utf-8") {
                ++tally.skipped;
                continue;
            }
            auto actual = weburl::percent_encode(input, weburl::EncodeSet::special_query);
            // Also as the query of a special URL, where this set applies.
            auto url = weburl::parse("https://example.com/?" + input);
            // The encoder and the URL parser must both give the expected text. The message shows
            // only the encoder's output, so a failure whose "gave" text looks right comes from the
            // parsed query.
            if (actual == expected.get<std::string>() && url && url->query == expected.get<std::string>()) {
                ++tally.passed;
            } else {
                ++tally.failed;
                ADD_FAILURE() << describe(test_case) << ": gave " << actual;
            }
        }
    }
    print_tally(file, tally);
}

}
